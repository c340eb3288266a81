#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

// One column of a record, stored in fixed blocks: appending never moves what is stored, so
// the cost of an append does not grow with the column, and a long record is never copied
// into a bigger array.
template<typename T>
class ChunkedColumn
{
public:
    static constexpr int blockBits = 13;
    static constexpr int blockSize = 1 << blockBits;

    int size() const { return count; }
    const T &at(int i) const { return blocks[size_t(i >> blockBits)][i & (blockSize - 1)]; }
    void append(const T &v)
    {
        if ((count & (blockSize - 1)) == 0 && size_t(count >> blockBits) == blocks.size())
            blocks.emplace_back(new T[blockSize]);
        blocks[size_t(count >> blockBits)][count & (blockSize - 1)] = v;
        ++count;
    }
    void clear()
    {
        std::vector<std::unique_ptr<T[]>>().swap(blocks);
        count = 0;
    }
    // Memory the column holds, blocks and their index.
    qint64 bytes() const
    {
        return qint64(blocks.size()) * (blockSize * qint64(sizeof(T)) + qint64(sizeof(void *)));
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks;
    int count = 0;
};
