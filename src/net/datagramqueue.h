#pragma once
// Datagrams a socket has read ahead of its page, oldest first, stored back
// to back in chunks. A chunk is mapped with its pages already faulted in,
// by one system call: touching fresh memory a page at a time costs more
// than reading the datagrams that fill it. One chunk stays mapped after the
// queue empties, for the next burst.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <deque>

class CDatagramQueue {
 public:
  static constexpr std::size_t kChunkBytes = 128 * 1024;
  static constexpr int kMaxDatagram = 65535;

  CDatagramQueue() = default;
  ~CDatagramQueue();
  CDatagramQueue(const CDatagramQueue&) = delete;
  CDatagramQueue& operator=(const CDatagramQueue&) = delete;

  bool Empty() const { return m_nCount == 0; }
  qsizetype Count() const { return m_nCount; }
  qsizetype Bytes() const { return m_nBytes; }  // the datagrams' bytes, not the storage
  // Appends n bytes (1..kMaxDatagram) and the sender's tag (see
  // CVelkSocket: the packed address). false when no memory could be had:
  // nothing is stored.
  bool Push(const char* data, int n, std::uint64_t from = 0);
  // Removes the oldest datagram and returns it as a message block: its bytes
  // and one zero byte; its tag to `from`. Empty when the queue is.
  QByteArray PopBlock(std::uint64_t* from = nullptr);
  // Drops every datagram and unmaps every chunk.
  void Clear();

 private:
  struct Chunk {
    char* base;
    std::size_t head;  // next record to pop
    std::size_t tail;  // end of the records
  };
  void Release(char* base);  // keeps it as the spare when there is none

  std::deque<Chunk> m_chunks;
  char* m_pSpare = nullptr;
  qsizetype m_nCount = 0;
  qsizetype m_nBytes = 0;
};
