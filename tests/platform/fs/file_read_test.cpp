/*
 * Tests the file-reading helpers. It covers prefix reads, whole reads with a byte cap, size and
 * modification time, and the refusal of missing files, folders and FIFOs without waiting on them.
 * It also checks RandomAccessFile's byte limit and read counter, and how safeClamp handles
 * inverted bounds and NaN.
 */
#include "platform/fs/file_read.h"
#include "platform/math/safe_clamp.h"

#include "support/temp_dir.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quilra;

TEST(FileRead, PrefixWholeAndCap)
{
    test::TempDir dir;
    const QString p = dir.write(QStringLiteral("a.jpg"), QByteArray("0123456789"));
    EXPECT_EQ(readFilePrefix(p, 4), QByteArray("0123"));
    EXPECT_EQ(readFilePrefix(p, 100), QByteArray("0123456789"));
    EXPECT_EQ(readWholeFile(p), QByteArray("0123456789"));
    // A cap of 9 on a 10-byte file throws instead of returning a truncated file.
    EXPECT_THROW(readWholeFile(p, 9), FileError);
    EXPECT_EQ(regularFileSize(p), 10);
    EXPECT_TRUE(modifiedMs(p).has_value());
}

TEST(FileRead, MissingFilesFoldersAndFifosAreErrorsWithoutBlocking)
{
    test::TempDir dir;
    const QString fifo = dir.file(QStringLiteral("x.nef"));
    // Opening a FIFO for reading waits for a writer, so the one-second bound shows readFilePrefix
    // refuses it without opening it that way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(readFilePrefix(fifo, 100), FileError);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(isRegularFile(fifo));
    EXPECT_FALSE(regularFileSize(fifo).has_value());

    EXPECT_THROW(readWholeFile(dir.file(QStringLiteral("missing.jpg"))), FileError);
    EXPECT_THROW(readWholeFile(dir.path()), FileError);
    try {
        readWholeFile(dir.file(QStringLiteral("missing.jpg")));
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), dir.file(QStringLiteral("missing.jpg")));
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

TEST(FileRead, RandomAccessStaysInsideItsLimitAndCountsBytes)
{
    test::TempDir dir;
    const QString p = dir.write(QStringLiteral("b.bin"), QByteArray(1000, 'x'));
    // With a limit of 600 on a 1000-byte file, size() is 600 and reads stop there. read(590, 100)
    // gives 10 bytes, and reads at 600 or at -1 give nothing. bytesRead is 10 + 20 = 30, so empty
    // reads add zero.
    RandomAccessFile f(p, 600);
    EXPECT_EQ(f.size(), 600);
    EXPECT_EQ(f.read(590, 100).size(), 10);
    EXPECT_TRUE(f.read(600, 10).isEmpty());
    EXPECT_TRUE(f.read(-1, 10).isEmpty());
    EXPECT_EQ(f.read(0, 20).size(), 20);
    EXPECT_EQ(f.bytesRead(), 30);
}

TEST(SafeClamp, InvertedBoundsGiveTheUpperBoundAndNanTheLower)
{
    EXPECT_EQ(safeClamp(5.0, 1.0, 10.0), 5.0);
    EXPECT_EQ(safeClamp(-5.0, 1.0, 10.0), 1.0);
    EXPECT_EQ(safeClamp(50.0, 1.0, 10.0), 10.0);
    // With lower 8 above upper 5, the result is the upper bound whatever the value, here 5 and 0.5
    // in the next case. NaN yields the lower bound.
    EXPECT_EQ(safeClamp(3.0, 8.0, 5.0), 5.0);
    EXPECT_EQ(safeClamp(0.3, 1.0, 0.5), 0.5);
    EXPECT_EQ(safeClamp(std::nan(""), 1.0, 10.0), 1.0);
    EXPECT_EQ(safeClamp(7, 0, 3), 3);
}
