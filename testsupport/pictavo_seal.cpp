// Seals a plain file into a sealed model file, or opens one back:
//
//   pictavo-seal seal   PLAIN  SEALED
//   pictavo-seal unseal SEALED PLAIN
//
// The password is the environment's PICTAVO_MODEL_PASSWORD when set (never
// on the command line, where other users could read it), otherwise the
// application's default model password. Exit status 0 on success.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pipeline/PXSettings.h"
#include "pipeline/SodiumCrypt.h"

int main(int argc, char* argv[])
{
    if (argc != 4 || (std::strcmp(argv[1], "seal") != 0 && std::strcmp(argv[1], "unseal") != 0)) {
        std::fprintf(stderr, "usage: %s seal PLAIN SEALED | unseal SEALED PLAIN\n", argv[0]);
        return 2;
    }
    if (SodiumCrypt::init_sodium() < 0) {
        std::fprintf(stderr, "%s: libsodium cannot be initialised\n", argv[0]);
        return 1;
    }
    const char* fromEnvironment = std::getenv("PICTAVO_MODEL_PASSWORD");
    const char* password = fromEnvironment && *fromEnvironment ? fromEnvironment : PXSettings::defaultModelPassword();
    const int code = std::strcmp(argv[1], "seal") == 0 ? SodiumCrypt::encrypt(argv[2], argv[3], password)
                                                       : SodiumCrypt::decrypt(argv[2], argv[3], password);
    return code == 0 ? 0 : 1;
}
