/*
 * Reuses byte blocks by keeping a shared reference to each tracked one and handing it out again
 * when that reference is the last.
 */
#include "transport/read_buffer_pool.h"

namespace mebrix::transport {

ReadBufferPool::ReadBufferPool(qsizetype blockSize, qsizetype blocks)
    : m_blockSize(blockSize)
{
    m_blocks.resize(std::max<qsizetype>(1, blocks));
}

QByteArray ReadBufferPool::take()
{
    for (QByteArray& block : m_blocks) {
        // Detached means no reader shares the data any more, so overwriting it is harmless.
        if (!block.isNull() && block.isDetached() && block.capacity() >= m_blockSize) {
            QByteArray out = std::move(block);
            block = QByteArray();
            out.resize(0); // keeps the allocation
            return out;
        }
    }
    QByteArray fresh;
    fresh.reserve(m_blockSize);
    return fresh;
}

void ReadBufferPool::track(const QByteArray& block)
{
    if (block.capacity() < m_blockSize)
        return;
    for (QByteArray& slot : m_blocks) {
        if (slot.isNull()) {
            slot = block;
            return;
        }
    }
    // With every slot taken, references are replaced in turn: three slots go 0, 1, 2, 0.
    m_blocks[m_next] = block;
    m_next = (m_next + 1) % m_blocks.size();
}

} // namespace mebrix::transport
