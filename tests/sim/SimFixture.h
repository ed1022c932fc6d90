#pragma once
// One simulated sensor per test, published in a fresh folder, and the host's end of its line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/Frame.h"
#include "link/Records.h"
#include "sim/SimSensor.h"
#include "tests/sim/PtyClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace naru::test {

using namespace std::chrono_literals;

inline std::vector<std::uint8_t> Text(const char* text, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  for (std::size_t i = 0; i < size && text[i] != '\0'; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
  return bytes;
}

/// The bytes of a record image at `offset`.
inline std::vector<std::uint8_t> Slice(const RecordData& records, std::size_t offset, std::size_t length) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(&records);
  return {base + offset, base + offset + length};
}

class SimFixture : public ::testing::Test {
 protected:
  static constexpr auto kAnswerWait = 3000ms;

  void SetUp() override { StartSensor(sim::SimOptions{}); }

  void StartSensor(sim::SimOptions options) {
    client_.reset();
    sensor_.reset();
    options.portDir = dir_.path();
    sensor_ = std::make_unique<sim::SimSensor>(options);
    std::string error;
    ASSERT_TRUE(sensor_->Start(&error)) << error;
    client_ = std::make_unique<PtyClient>(sensor_->LinkPath());
    ASSERT_TRUE(client_->ok());
    ASSERT_TRUE(client_->SetSpeed(options.baudRate));
  }

  /// Sends a request and collects `answerLength` bytes.
  std::vector<std::uint8_t> Exchange(std::uint8_t fmt, const std::vector<std::uint8_t>& payload,
                                     std::size_t answerLength) {
    EXPECT_TRUE(client_->Send(Request(fmt, payload)));
    return client_->Receive(answerLength, kAnswerWait);
  }

  /// Reads a record; the answer must be well formed. Returns its payload.
  std::vector<std::uint8_t> Read(std::uint8_t fmt, std::size_t length) {
    const std::vector<std::uint8_t> answer = Exchange(fmt, {}, length + kFrameOverhead);
    if (answer.size() != length + kFrameOverhead) {
      ADD_FAILURE() << "fmt " << int{fmt} << ": " << answer.size() << " bytes of " << length + kFrameOverhead;
      return {};
    }
    EXPECT_EQ(CheckResponse(answer.data(), static_cast<std::uint16_t>(length), fmt), FrameCheck::Ok);
    return {answer.begin() + 3, answer.end() - 1};
  }

  /// Sends a write and returns the status byte of its answer (0xEE when the answer is malformed).
  std::uint8_t Write(std::uint8_t fmt, const std::vector<std::uint8_t>& payload = {}) {
    const std::vector<std::uint8_t> answer = Exchange(fmt, payload, 5);
    if (answer.size() != 5 || CheckResponse(answer.data(), 1, fmt) != FrameCheck::Ok) {
      ADD_FAILURE() << "fmt " << int{fmt} << ": malformed or missing write answer";
      return 0xEE;
    }
    return answer[3];
  }

  std::uint8_t Authorize(const char* password = "00000000") { return Write(18, Text(password, 8)); }

  TempDir dir_;
  std::unique_ptr<sim::SimSensor> sensor_;
  std::unique_ptr<PtyClient> client_;
};

}  // namespace naru::test
