#include "pipeline/SodiumCrypt.h"

#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

LoggerOptions loggerOptions;

namespace {

constexpr std::size_t kLogMessageMax = 4095;
constexpr std::size_t kKeyBytes = crypto_secretstream_xchacha20poly1305_KEYBYTES;

std::atomic<bool> g_sodiumReady{false};

static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == SodiumCrypt::kHeaderBytes, "header size");
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES == SodiumCrypt::kChunkOverheadBytes, "chunk overhead");
static_assert(crypto_pwhash_SALTBYTES == 16, "salt size");

void printLine(const char* prefix, const char* suffix, const char* message)
{
    const std::time_t now = std::time(nullptr);
    char stamp[64] = {};
    ctime_r(&now, stamp);
    if (const std::size_t n = std::strlen(stamp); n > 0 && stamp[n - 1] == '\n')
        stamp[n - 1] = '\0';
    std::printf("%s[%s] %s\n%s", prefix, stamp, message, suffix);
    std::fflush(stdout);
}

std::string joined(const char* a, const char* b)
{
    std::string s = std::string(a ? a : "") + (b ? b : "");
    if (s.size() > kLogMessageMax)
        s.resize(kLogMessageMax);
    return s;
}

// The 16-byte salt, rebuilt before every derivation so that the writer and
// the reader agree without storing it: the first 16 bytes of a BLAKE2b hash
// of a fixed label.
void buildSalt(unsigned char salt[crypto_pwhash_SALTBYTES])
{
    static const char kLabel[] = "Korvane Pictavo sealed model file salt v1";
    crypto_generichash(salt, crypto_pwhash_SALTBYTES, reinterpret_cast<const unsigned char*>(kLabel),
                       sizeof(kLabel) - 1, nullptr, 0);
}

// Derives the stream key from the password; false (with the log line) when
// it cannot be had.
bool deriveKey(unsigned char key[kKeyBytes], const char* password)
{
    if (!g_sodiumReady.load()) {
        log_error("libsodium is not initialised; sealed files cannot be opened");
        return false;
    }
    if (!password)
        password = "";
    log_debug("Generating salt");
    unsigned char salt[crypto_pwhash_SALTBYTES];
    buildSalt(salt);
    if (crypto_pwhash(key, kKeyBytes, password, std::strlen(password), salt, 2, 67108864,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        log_error("Error when running Argon2, out of memory");
        return false;
    }
    log_debug("Key generated successfully");
    return true;
}

struct FileCloser
{
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The key of one call: wiped when it goes out of scope, whichever way the
// call ends; `wipe` does it with its log line on the normal way.
class KeyGuard
{
public:
    unsigned char key[kKeyBytes] = {};
    ~KeyGuard() { sodium_memzero(key, sizeof(key)); }
    void wipe()
    {
        log_debug("Zeroing crypto key in memory using sodium_memzero() function");
        sodium_memzero(key, sizeof(key));
    }
};

enum class PullResult { Ok, HeaderError, ChunkError };

// Opens every chunk of a sealed file in order and hands each plaintext to
// `sink` (false from the sink stops with a chunk error). The last chunk must
// be the final one, and nothing may follow it.
template <class Sink>
PullResult pullChunks(std::FILE* in, const unsigned char* key, Sink&& sink)
{
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES] = {};
    crypto_secretstream_xchacha20poly1305_state state;
    const std::size_t headerRead = std::fread(header, 1, sizeof(header), in);
    // A short header is left to the first chunk, which then cannot open.
    (void)headerRead;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header, key) != 0) {
        log_error("Incomplete header");
        return PullResult::HeaderError;
    }
    std::vector<unsigned char> sealed(SodiumCrypt::kChunkSealedBytes);
    std::vector<unsigned char> plain(SodiumCrypt::kChunkPlainBytes);
    for (;;) {
        const std::size_t n = std::fread(sealed.data(), 1, sealed.size(), in);
        if (std::ferror(in)) {
            log_error("Corrupted chunk encountered");
            return PullResult::ChunkError;
        }
        const bool atEnd = std::feof(in) != 0;
        unsigned long long plainLength = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &plainLength, &tag, sealed.data(), n,
                                                       nullptr, 0) != 0) {
            log_error("Corrupted chunk encountered");
            return PullResult::ChunkError;
        }
        const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        if (!atEnd && final) {
            log_error("Premature end (end of file to decrypt reached before the end of the stream)");
            return PullResult::ChunkError;
        }
        if (atEnd && !final) {
            log_error("Truncated file (end of file to decrypt reached before the final chunk)");
            return PullResult::ChunkError;
        }
        if (!sink(plain.data(), std::size_t(plainLength)))
            return PullResult::ChunkError;
        if (atEnd)
            return PullResult::Ok;
    }
}

bool inputIsThere(const char* path)
{
    if (!path || !check_if_file_exists(path) || !check_if_file_is_readable(path)) {
        log_error_concat_str(path ? path : "(null)", " file does not exists");
        return false;
    }
    return true;
}

// Logs the start of a file-to-file operation ("decrypt" or "encrypt") and
// opens its input and its output. The output is written beside the target
// and put in its place only on commit, so a failed operation never leaves a
// partial file. False with `in` null when the input is missing or cannot
// be opened.
bool openFilePair(const char* inPath, const char* outPath, const std::string& verb, FilePtr& in, QSaveFile& out)
{
    if (!inputIsThere(inPath))
        return false;
    const bool decrypting = verb == "decrypt";
    log_debug_concat_str(inPath, " file exists and is readable");
    log_info_concat_str(decrypting ? "Starting decryption of file: " : "Starting encryption of file: ", inPath);
    log_info_concat_str(decrypting ? "Decrypted file will be saved as: " : "Encrypted file will be saved as: ",
                        outPath ? outPath : "(null)");
    log_debug(("Opening file to " + verb + " in rb mode").c_str());
    log_debug("Opening output file in wb mode");
    in.reset(std::fopen(inPath, "rb"));
    if (!in) {
        log_error_concat_str(inPath, " file does not exists");
        return false;
    }
    out.setFileName(QString::fromUtf8(outPath ? outPath : ""));
    if (!outPath || !out.open(QIODevice::WriteOnly)) {
        log_error_concat_str(outPath ? outPath : "(null)", " output file cannot be written");
        return false;
    }
    return true;
}

// Seals everything `readChunk` gives into `writeBytes`: the header, then
// full chunks tagged MESSAGE and a last, shorter one tagged FINAL (empty
// when the input fills whole chunks). readChunk returns the bytes read, a
// full chunk unless the input ended, or -1 on a read error.
template <class Reader, class Writer>
bool pushChunks(const unsigned char* key, Reader&& readChunk, Writer&& writeBytes)
{
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, key);
    if (!writeBytes(header, sizeof(header)))
        return false;
    std::vector<unsigned char> plain(SodiumCrypt::kChunkPlainBytes);
    std::vector<unsigned char> sealed(SodiumCrypt::kChunkSealedBytes);
    for (;;) {
        const long long n = readChunk(plain.data(), plain.size());
        if (n < 0)
            return false;
        const bool final = n < SodiumCrypt::kChunkPlainBytes;
        const unsigned char tag =
            final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
        unsigned long long sealedLength = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, sealed.data(), &sealedLength, plain.data(),
                                                   (unsigned long long)n, nullptr, 0, tag);
        if (!writeBytes(sealed.data(), std::size_t(sealedLength)))
            return false;
        if (final)
            return true;
    }
}

} // namespace

int SodiumCrypt::init_sodium()
{
    const int result = sodium_init();
    if (result >= 0)
        g_sodiumReady.store(true);
    return result;
}

bool SodiumCrypt::isReady()
{
    return g_sodiumReady.load();
}

QByteArray SodiumCrypt::decrypt(const char* path, const char* password)
{
    QByteArray result;
    KeyGuard guard;
    if (!deriveKey(guard.key, password))
        return result;
    if (!inputIsThere(path))
        return result;
    log_debug_concat_str(path, " file exists and is readable");
    log_info_concat_str("Starting decryption of file: ", path);
    log_debug("Opening file to decrypt in rb mode");
    FilePtr in(std::fopen(path, "rb"));
    if (!in) {
        log_error_concat_str(path, " file does not exists");
        return result;
    }
    // The plaintext is a little smaller than the file: once the first chunk
    // has opened (so the file is a sealed file under this password), room
    // for all of it is made at once.
    long fileSize = -1;
    if (std::fseek(in.get(), 0, SEEK_END) == 0) {
        fileSize = std::ftell(in.get());
        std::fseek(in.get(), 0, SEEK_SET);
    }
    bool first = true;
    PullResult outcome = PullResult::ChunkError;
    try {
        outcome = pullChunks(in.get(), guard.key, [&](const unsigned char* data, std::size_t n) {
            if (first && fileSize > kHeaderBytes)
                result.reserve(qsizetype(fileSize - kHeaderBytes));
            first = false;
            result.append(reinterpret_cast<const char*>(data), qsizetype(n));
            return true;
        });
    } catch (const std::bad_alloc&) {
        log_error("Not enough memory for the decrypted file");
        outcome = PullResult::ChunkError;
    }
    if (outcome != PullResult::Ok)
        result = QByteArray();
    log_debug("Closing open file to decrypt");
    in.reset();
    guard.wipe();
    log_info("File decryption finished");
    return result;
}

int SodiumCrypt::decrypt(const char* inPath, const char* outPath, const char* password)
{
    KeyGuard guard;
    if (!deriveKey(guard.key, password))
        return 1;
    FilePtr in;
    QSaveFile out;
    if (!openFilePair(inPath, outPath, "decrypt", in, out))
        return in ? -1 : 1;
    const PullResult outcome = pullChunks(in.get(), guard.key, [&](const unsigned char* data, std::size_t n) {
        if (out.write(reinterpret_cast<const char*>(data), qint64(n)) != qint64(n)) {
            log_error_concat_str(outPath, " output file cannot be written");
            return false;
        }
        return true;
    });
    log_debug("Closing open output file");
    bool written = false;
    if (outcome == PullResult::Ok) {
        written = out.commit();
        if (!written)
            log_error_concat_str(outPath, " output file cannot be written");
    } else {
        out.cancelWriting();
    }
    log_debug("Closing open file to decrypt");
    in.reset();
    guard.wipe();
    log_info("File decryption finished");
    return written ? 0 : -1;
}

int SodiumCrypt::encrypt(const char* inPath, const char* outPath, const char* password)
{
    KeyGuard guard;
    if (!deriveKey(guard.key, password))
        return 1;
    FilePtr in;
    QSaveFile out;
    if (!openFilePair(inPath, outPath, "encrypt", in, out))
        return 1;
    const bool sealed = pushChunks(
        guard.key,
        [&](unsigned char* buffer, std::size_t capacity) -> long long {
            const std::size_t n = std::fread(buffer, 1, capacity, in.get());
            return std::ferror(in.get()) ? -1 : (long long)n;
        },
        [&](const unsigned char* data, std::size_t n) {
            return out.write(reinterpret_cast<const char*>(data), qint64(n)) == qint64(n);
        });
    log_debug("Closing open output file");
    const bool written = sealed ? out.commit() : (out.cancelWriting(), false);
    if (!written)
        log_error_concat_str(outPath, " output file cannot be written");
    log_debug("Closing open file to encrypt");
    in.reset();
    guard.wipe();
    log_info("File encryption finished");
    return written ? 0 : 1;
}

int SodiumCrypt::encrypt(QIODevice* in, QIODevice* out, const char* password)
{
    KeyGuard guard;
    if (!deriveKey(guard.key, password))
        return 1;
    if (!in || !out || !in->isReadable() || !out->isWritable())
        return 1;
    const bool sealed = pushChunks(
        guard.key,
        [&](unsigned char* buffer, std::size_t capacity) -> long long {
            // Fill the chunk whole unless the input ends: a short chunk is
            // the final one.
            std::size_t filled = 0;
            while (filled < capacity) {
                const qint64 n = in->read(reinterpret_cast<char*>(buffer) + filled, qint64(capacity - filled));
                if (n < 0)
                    return -1;
                filled += std::size_t(n);
                if (n == 0 && (!in->isSequential() || !in->waitForReadyRead(30000)))
                    break;
            }
            return (long long)filled;
        },
        [&](const unsigned char* data, std::size_t n) {
            return out->write(reinterpret_cast<const char*>(data), qint64(n)) == qint64(n);
        });
    guard.wipe();
    log_info("File encryption finished");
    return sealed ? 0 : 1;
}

int check_if_file_exists(const char* path)
{
    return path && access(path, F_OK) == 0 ? 1 : 0;
}

int check_if_file_is_readable(const char* path)
{
    return path && access(path, R_OK) == 0 ? 1 : 0;
}

int check_if_file_is_writable(const char* path)
{
    return path && access(path, W_OK) == 0 ? 1 : 0;
}

int are_two_file_paths_the_same(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0 ? 1 : 0;
}

int log_info(const char* message)
{
    printLine("[ INFO]", "", message);
    return 1;
}

int log_debug(const char* message)
{
    if (loggerOptions.debug)
        printLine("\x1b[34m[DEBUG]", "\x1b[0m", message);
    return 1;
}

int log_warning(const char* message)
{
    printLine("\x1b[33m[ WARN]", "\x1b[0m", message);
    return 1;
}

int log_error(const char* message)
{
    printLine("\x1b[31m[ERROR]", "\x1b[0m", message);
    return 1;
}

int log_info_concat_str(const char* a, const char* b)
{
    return log_info(joined(a, b).c_str());
}

int log_debug_concat_str(const char* a, const char* b)
{
    return log_debug(joined(a, b).c_str());
}

int log_warning_concat_str(const char* a, const char* b)
{
    return log_warning(joined(a, b).c_str());
}

int log_error_concat_str(const char* a, const char* b)
{
    return log_error(joined(a, b).c_str());
}

int toggle_debug_logging(int enable)
{
    if (enable)
        log_info("Enabling DEBUG logging");
    loggerOptions.debug = enable != 0;
    return 1;
}
