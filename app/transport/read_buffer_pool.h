#pragma once

#include <QByteArray>
#include <QList>

namespace mebrix::transport {

// Recycles the blocks a download's body is handed out in. The pool remembers each block it gave
// away (a shared reference); once the reader has let go of it, the next take() writes into the same
// allocation again. A long download so keeps reusing a few mapped pages instead of making the
// kernel fault in fresh ones for every block (that costs more than the copying itself).
//
//   QByteArray block = pool.take();   // empty, capacity blockSize(), owned by the caller alone
//   block.append(bytes);              // no reallocation up to blockSize()
//   pool.track(block);                // when the block goes to the reader
class ReadBufferPool {
public:
    ReadBufferPool(qsizetype blockSize, qsizetype blocks);

    qsizetype blockSize() const { return m_blockSize; }
    // An empty block with room for blockSize() bytes: a returned one, or a new one.
    QByteArray take();
    // Remembers a block handed on, to reuse it once nobody else holds it. The pool never holds
    // more than its number of blocks; beyond that, the oldest reference is dropped.
    void track(const QByteArray& block);

private:
    qsizetype m_blockSize;
    QList<QByteArray> m_blocks;
    qsizetype m_next = 0;
};

} // namespace mebrix::transport
