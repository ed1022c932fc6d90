#include "link/Operations.h"

#include "link/Codes.h"

namespace naru {

// Every write step is preceded by an authorization (fmt 18), which sends the password.
const OperationDesc OperationTable[kOperationCount] = {
    {"Init data", {2, 26, 27, 28, 68, 69}, 6, DIR_READ},
    {"Load profile from device", {2, 5, 30, 36, 32, 26, 27, 28, 20, 38, 21, 52}, 12, DIR_READ},
    {"Save profile to device",
     {18, 37, 18, 3, 18, 10, 18, 17, 18, 39, 18, 19, 18, 23, 18, 53, 18, 13, 18, 14},
     20,
     DIR_WRITE},
    {"Save new password to device", {18, 22}, 2, DIR_WRITE},
    {"Set empty", {18, 8}, 2, DIR_WRITE},
    {"Set full", {18, 9}, 2, DIR_WRITE},
    {"Load working parameters", {35}, 1, DIR_READ},
    {"Save profile to device", {18, 37, 18, 3, 18, 10, 18, 17, 18, 39, 18, 19, 18, 23, 18, 53, 18, 13}, 18, DIR_WRITE},
    {"Factory reset", {18, 24}, 2, DIR_WRITE},
};

}  // namespace naru
