// Sealed model files: exact sizes of what the two encryptors write, the
// plaintext back, and every damaged or foreign file reading as empty with
// its log line.

#include "pipeline/SodiumCrypt.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sodium.h>

#include <string>

namespace {

const char kPassword[] = "test.password.one";

QByteArray patterned(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    uint32_t state = 2463534242u;
    for (qsizetype i = 0; i < length; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xff);
    }
    return bytes;
}

qint64 sealedSize(qint64 plainLength)
{
    const qint64 fullChunks = plainLength / SodiumCrypt::kChunkPlainBytes;
    const qint64 last = plainLength % SodiumCrypt::kChunkPlainBytes;
    return SodiumCrypt::kHeaderBytes + fullChunks * SodiumCrypt::kChunkSealedBytes + last +
           SodiumCrypt::kChunkOverheadBytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string local(const QString& path)
{
    return path.toStdString();
}

// Seals chunks with the tags given, under the key the container derives, to
// build files that neither encryptor writes.
QByteArray craftSealed(const std::vector<std::pair<QByteArray, unsigned char>>& chunks, const char* password)
{
    // The container's salt is its own; going through encrypt() for a
    // one-chunk file and reading back its key is not possible, so these
    // files are made with a stream whose key is derived the same way.
    unsigned char salt[crypto_pwhash_SALTBYTES];
    static const char kLabel[] = "Korvane Pictavo sealed model file salt v1";
    crypto_generichash(salt, sizeof(salt), reinterpret_cast<const unsigned char*>(kLabel), sizeof(kLabel) - 1,
                       nullptr, 0);
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    if (crypto_pwhash(key, sizeof(key), password, strlen(password), salt, 2, 67108864,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QByteArray();
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, key);
    QByteArray out(reinterpret_cast<const char*>(header), sizeof(header));
    for (const auto& [plain, tag] : chunks) {
        QByteArray sealed(plain.size() + crypto_secretstream_xchacha20poly1305_ABYTES, Qt::Uninitialized);
        unsigned long long n = 0;
        crypto_secretstream_xchacha20poly1305_push(&state, reinterpret_cast<unsigned char*>(sealed.data()), &n,
                                                   reinterpret_cast<const unsigned char*>(plain.constData()),
                                                   plain.size(), nullptr, 0, tag);
        out.append(sealed.constData(), qsizetype(n));
    }
    return out;
}

class SodiumCryptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_GE(SodiumCrypt::init_sodium(), 0); }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Decrypts into memory and keeps what was printed.
    QByteArray decryptLogged(const QString& file, const char* password = kPassword)
    {
        testing::internal::CaptureStdout();
        const QByteArray plain = SodiumCrypt::decrypt(local(file).c_str(), password);
        log = testing::internal::GetCapturedStdout();
        return plain;
    }

    bool logHasError(const std::string& message) const
    {
        return log.find("\x1b[31m[ERROR][") != std::string::npos &&
               log.find("] " + message + "\n\x1b[0m") != std::string::npos;
    }

    QTemporaryDir dir;
    std::string log;
};

} // namespace

// Both encryptors write the documented layout (a whole plaintext ends with
// an empty final chunk) and every sealed file opens to its plaintext, in
// memory and into a file.
TEST_F(SodiumCryptTest, SealedFilesHaveTheLayoutsSizeAndOpenToTheirPlaintext)
{
    const qint64 lengths[] = {0, 1, 81919, 81920, 81921, 3 * 81920 + 5};
    for (const qint64 length : lengths) {
        SCOPED_TRACE(length);
        const QByteArray plain = patterned(length);
        ASSERT_TRUE(writeFile(path("plain"), plain));

        testing::internal::CaptureStdout();
        ASSERT_EQ(SodiumCrypt::encrypt(local(path("plain")).c_str(), local(path("sealed")).c_str(), kPassword), 0);
        QFile in(path("plain"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QBuffer deviceOut;
        ASSERT_TRUE(deviceOut.open(QIODevice::WriteOnly));
        ASSERT_EQ(SodiumCrypt::encrypt(&in, &deviceOut, kPassword), 0);
        testing::internal::GetCapturedStdout();

        EXPECT_EQ(QFileInfo(path("sealed")).size(), sealedSize(length));
        EXPECT_EQ(deviceOut.data().size(), sealedSize(length));
        ASSERT_TRUE(writeFile(path("sealed-device"), deviceOut.data()));

        EXPECT_EQ(decryptLogged(path("sealed")), plain);
        EXPECT_EQ(decryptLogged(path("sealed-device")), plain);

        testing::internal::CaptureStdout();
        EXPECT_EQ(SodiumCrypt::decrypt(local(path("sealed")).c_str(), local(path("opened")).c_str(), kPassword), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(readFile(path("opened")), plain);
    }
    // Every file gets a header of its own.
    ASSERT_TRUE(writeFile(path("plain"), "x"));
    testing::internal::CaptureStdout();
    SodiumCrypt::encrypt(local(path("plain")).c_str(), local(path("a")).c_str(), kPassword);
    SodiumCrypt::encrypt(local(path("plain")).c_str(), local(path("b")).c_str(), kPassword);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(readFile(path("a")).left(24), readFile(path("b")).left(24));
}

// A model that is not whole never reaches a network reader: every failure
// gives an empty result, with the line that says why.
TEST_F(SodiumCryptTest, DamagedForeignOrMissingFilesOpenToNothingWithTheirLogLine)
{
    const QByteArray plain = patterned(3 * 81920 + 5);
    ASSERT_TRUE(writeFile(path("plain"), plain));
    testing::internal::CaptureStdout();
    ASSERT_EQ(SodiumCrypt::encrypt(local(path("plain")).c_str(), local(path("sealed")).c_str(), kPassword), 0);
    testing::internal::GetCapturedStdout();
    const QByteArray sealed = readFile(path("sealed"));
    const qint64 chunkStart = SodiumCrypt::kHeaderBytes;
    const qint64 chunk = SodiumCrypt::kChunkSealedBytes;

    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* password;
        std::string line;
    };
    const Case cases[] = {
        {"wrong password", sealed, "another.password", "Corrupted chunk encountered"},
        {"cut inside the third chunk", sealed.left(chunkStart + 2 * chunk + 1000), kPassword,
         "Corrupted chunk encountered"},
        {"cut at a chunk boundary", sealed.left(chunkStart + 2 * chunk), kPassword, "Corrupted chunk encountered"},
        {"shorter than the header", sealed.left(10), kPassword, "Corrupted chunk encountered"},
        {"empty file", QByteArray(), kPassword, "Corrupted chunk encountered"},
        {"a flipped byte in the second chunk", [&] {
             QByteArray b = sealed;
             b[chunkStart + chunk + 500] = char(b[chunkStart + chunk + 500] ^ 0x40);
             return b;
         }(),
         kPassword, "Corrupted chunk encountered"},
        // Read with the final chunk, they break its authenticator.
        {"bytes after the final chunk", sealed + QByteArray(100, 'z'), kPassword, "Corrupted chunk encountered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path("damaged"), c.bytes));
        EXPECT_TRUE(decryptLogged(path("damaged"), c.password).isEmpty());
        EXPECT_TRUE(logHasError(c.line)) << log;
        EXPECT_NE(log.find("[ INFO]["), std::string::npos);
        EXPECT_NE(log.find("] File decryption finished\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(c.password), std::string::npos) << "the password must never be printed";

        // Into a file: the error code, and no partial output left behind.
        testing::internal::CaptureStdout();
        EXPECT_EQ(SodiumCrypt::decrypt(local(path("damaged")).c_str(), local(path("opened")).c_str(), c.password),
                  -1);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(QFileInfo::exists(path("opened")));
    }

    EXPECT_TRUE(decryptLogged(path("absent")).isEmpty());
    EXPECT_TRUE(logHasError(local(path("absent")) + " file does not exists")) << log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SodiumCrypt::decrypt(local(path("absent")).c_str(), local(path("opened")).c_str(), kPassword), 1);
    EXPECT_EQ(SodiumCrypt::encrypt(local(path("absent")).c_str(), local(path("out")).c_str(), kPassword), 1);
    testing::internal::GetCapturedStdout();
}

// Streams that neither encryptor writes but a foreign writer could: a last
// chunk that is not the final one, and a full-size final chunk where the
// file ends (what a device encryption used to write for a whole chunk).
TEST_F(SodiumCryptTest, TheLastChunkMustBeTheFinalOneAndShorterThanAChunk)
{
    const unsigned char message = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    const unsigned char final = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    const QByteArray full = patterned(81920);

    ASSERT_TRUE(writeFile(path("no-final"), craftSealed({{full, message}, {patterned(100), message}}, kPassword)));
    EXPECT_TRUE(decryptLogged(path("no-final")).isEmpty());
    EXPECT_TRUE(logHasError("Truncated file (end of file to decrypt reached before the final chunk)")) << log;

    ASSERT_TRUE(writeFile(path("full-final"), craftSealed({{full, final}}, kPassword)));
    EXPECT_EQ(QFileInfo(path("full-final")).size(), 24 + 81937);
    EXPECT_TRUE(decryptLogged(path("full-final")).isEmpty());
    EXPECT_TRUE(logHasError("Premature end (end of file to decrypt reached before the end of the stream)")) << log;

    // The crafted stream itself is sound: with its proper ending it opens.
    ASSERT_TRUE(writeFile(path("proper"), craftSealed({{full, message}, {QByteArray(), final}}, kPassword)));
    EXPECT_EQ(decryptLogged(path("proper")), full);
}

TEST(SodiumCryptLog, LinesHaveTheirLevelTimeAndColourAndJoinedMessagesAreCut)
{
    testing::internal::CaptureStdout();
    log_info("plain");
    log_warning("careful");
    log_error("broken");
    log_debug("hidden while the flag is clear");
    toggle_debug_logging(1);
    log_debug("shown");
    toggle_debug_logging(0);
    log_debug("hidden again");
    log_info_concat_str(std::string(5000, 'a').c_str(), "tail");
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());

    // ctime's form: "Sun Dec 27 01:37:00 2026".
    const QString stamp = QStringLiteral(R"(\[\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}\])");
    const QString esc = QStringLiteral("\x1b");
    const QStringList expected = {
        QStringLiteral(R"(\[ INFO\])") + stamp + QStringLiteral(" plain\n"),
        esc + QStringLiteral(R"(\[33m\[ WARN\])") + stamp + QStringLiteral(" careful\n") + esc + QStringLiteral(R"(\[0m)"),
        esc + QStringLiteral(R"(\[31m\[ERROR\])") + stamp + QStringLiteral(" broken\n") + esc + QStringLiteral(R"(\[0m)"),
        QStringLiteral(R"(\[ INFO\])") + stamp + QStringLiteral(" Enabling DEBUG logging\n"),
        esc + QStringLiteral(R"(\[34m\[DEBUG\])") + stamp + QStringLiteral(" shown\n") + esc + QStringLiteral(R"(\[0m)"),
        QStringLiteral(R"(\[ INFO\])") + stamp + QStringLiteral(" a{4095}\n"),
    };
    const QRegularExpression whole(QStringLiteral("^") + expected.join(QString()) + QStringLiteral("$"));
    EXPECT_TRUE(whole.match(out).hasMatch()) << out.toStdString();
}

TEST(SodiumCryptFiles, AccessTestsAndPathComparison)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("f")).toStdString();
    EXPECT_EQ(check_if_file_exists(file.c_str()), 0);
    ASSERT_TRUE(writeFile(QString::fromStdString(file), "x"));
    EXPECT_EQ(check_if_file_exists(file.c_str()), 1);
    EXPECT_EQ(check_if_file_is_readable(file.c_str()), 1);
    EXPECT_EQ(check_if_file_is_writable(file.c_str()), 1);
    EXPECT_EQ(are_two_file_paths_the_same("/a/b", "/a/b"), 1);
    EXPECT_EQ(are_two_file_paths_the_same("/a/b", "/a/b/"), 0);
}
