// A separate encryptor for the tests: encrypts each line of standard input with Crypto++'s
// DefaultEncryptorWithMAC (the library's own pass-phrase encryptor, not the project's code) and
// writes it as upper-case hexadecimal text, one line per input line.
// Usage: naru_default_encryptor PASSPHRASE < plain.txt > firmware.hex
#include <crypto++/default.h>
#include <crypto++/files.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: naru_default_encryptor PASSPHRASE < plain > encrypted\n";
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string hex;
    CryptoPP::StringSource source(
        line, true,
        new CryptoPP::DefaultEncryptorWithMAC(argv[1], new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
    std::cout << hex << "\n";
  }
  return 0;
}
