// Writes a recording's local copy the way a recording does, reports how much it wrote and waits
// to be killed: the test then checks what a crash leaves on the disk, and that no other process
// touches the copy while this one holds it. Arguments: folder, chunks, and optionally the owner's
// appliance fingerprint and user name.
#include "recording/kept_recordings.h"

#include <QCoreApplication>
#include <QThread>
#include <QtEndian>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int chunks = QByteArray(argv[2]).toInt();
    const mebrix::recording::KeptOwner owner { argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(64, u'A'),
        argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("anna.schmidt") };
    auto writer = mebrix::recording::KeptRecordings(QString::fromLocal8Bit(argv[1]), owner)
                      .begin(QStringLiteral("mtg-killed"), QDateTime::currentDateTime());
    if (!writer)
        return 3;
    for (int c = 0; c < chunks; ++c) {
        // 21 ms chunks: header updates fall between chunk boundaries.
        QByteArray pcm(672, Qt::Uninitialized);
        for (int i = 0; i < 336; ++i)
            qToLittleEndian<qint16>(qint16((c * 336 + i) * 37 % 65536 - 32768), pcm.data() + 2 * i);
        writer->append(pcm);
    }
    // The spool writes on its own thread: "written" once the bytes are in the file.
    while (writer->writtenBytes() < qint64(chunks) * 672)
        QThread::msleep(5);
    std::printf("written %d\n", chunks);
    std::fflush(stdout);
    for (;;)
        QThread::sleep(10);
}
