#pragma once

#include <QByteArray>

class QIODevice;

// The sealed model files. A sealed file is a secret-stream header (24 bytes)
// followed by chunks of 81,920 plaintext bytes, each sealed with
// XChaCha20-Poly1305 (17 bytes of overhead), the last one shorter and tagged
// final (an empty final chunk when the plaintext fills whole chunks). The key
// comes from the password by Argon2id. There is no other field: no magic, no
// length and no stored salt.
//
// Every operation derives its own key, uses it for one file and wipes it.
// Progress and errors are printed as log lines to standard output; the
// password is never printed.
class SodiumCrypt
{
public:
    static constexpr int kHeaderBytes = 24;
    static constexpr int kChunkPlainBytes = 81920;
    static constexpr int kChunkOverheadBytes = 17;
    static constexpr int kChunkSealedBytes = kChunkPlainBytes + kChunkOverheadBytes;

    // Initialises libsodium: 0 done, 1 already done, -1 failure. Nothing else
    // here works until it has succeeded once (the operations then fail as a
    // failed key derivation does).
    static int init_sodium();
    // True once init_sodium has succeeded.
    static bool isReady();

    // The whole plaintext of a sealed file; empty on any error (missing file,
    // wrong password, damaged or truncated file, one whose last chunk is not
    // the final one), so a damaged model never reaches a reader.
    static QByteArray decrypt(const char* path, const char* password);
    // Decrypts a sealed file into a plain one: 0 on success, 1 when the key
    // cannot be derived or the input is missing, -1 on a header or chunk
    // error. The output appears only when the whole file decrypted.
    static int decrypt(const char* inPath, const char* outPath, const char* password);
    // Seals a plain file: 0 on success, 1 on failure. The output appears only
    // when it was written whole.
    static int encrypt(const char* inPath, const char* outPath, const char* password);
    // The same between two open devices (readable input, writable output).
    static int encrypt(QIODevice* in, QIODevice* out, const char* password);
};

// Process-wide logging options of the container.
struct LoggerOptions
{
    bool debug = false; // DEBUG lines are printed only while set
};
extern LoggerOptions loggerOptions;

// 1 when access() allows F_OK, R_OK or W_OK on the path, else 0.
int check_if_file_exists(const char* path);
int check_if_file_is_readable(const char* path);
int check_if_file_is_writable(const char* path);
// 1 when the two strings are equal byte for byte.
int are_two_file_paths_the_same(const char* a, const char* b);

// One log line at a level (each returns 1): "[ INFO][<time>] <message>" and its coloured
// DEBUG, WARN and ERROR variants.
int log_info(const char* message);
int log_debug(const char* message);
int log_warning(const char* message);
int log_error(const char* message);
// One line whose message is `a` followed by `b`, cut to 4,095 characters.
int log_info_concat_str(const char* a, const char* b);
int log_debug_concat_str(const char* a, const char* b);
int log_warning_concat_str(const char* a, const char* b);
int log_error_concat_str(const char* a, const char* b);
// Sets the debug flag; when enabling, first says so at INFO level.
int toggle_debug_logging(int enable);
