/*
 * Stores datagrams as variable-length records in fixed-size mapped chunks and gives them back in
 * arrival order. Push appends at the tail of the last chunk, and PopBlock reads at the head of the
 * first. A drained chunk is kept as the spare or unmapped, and Push takes the spare before it maps
 * a new chunk.
 */
#include "net/datagramqueue.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

// A record is the datagram's length (two bytes, host order), its sender's
// tag (eight bytes) and its bytes.
namespace {
constexpr std::size_t kLengthBytes = 2;
constexpr std::size_t kTagBytes = 8;
constexpr std::size_t kHeadBytes = kLengthBytes + kTagBytes;

char* MapChunk() {
  void* p = ::mmap(nullptr, CDatagramQueue::kChunkBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

void UnmapChunk(char* base) { ::munmap(base, CDatagramQueue::kChunkBytes); }
}  // namespace

// The deque owns only the Chunk entries, not the memory behind base, so Clear has to unmap it.
CDatagramQueue::~CDatagramQueue() { Clear(); }

bool CDatagramQueue::Push(const char* data, int n, std::uint64_t from) {
  if (n < 1 || n > kMaxDatagram) return false;
  const std::size_t record = kHeadBytes + static_cast<std::size_t>(n);
  // A record never crosses chunks. The largest takes 10 + 65535 = 65545 bytes, so an empty chunk
  // of 131072 holds it, but a second one that size opens a new chunk.
  if (m_chunks.empty() || m_chunks.back().tail + record > kChunkBytes) {
    char* base = m_pSpare;
    m_pSpare = nullptr;
    if (!base) base = MapChunk();
    if (!base) return false;
    m_chunks.push_back({base, 0, 0});
  }
  Chunk& c = m_chunks.back();
  const auto length = static_cast<std::uint16_t>(n);
  // Records are packed without padding, so their fields can lie at odd addresses; memcpy copes
  // with that.
  std::memcpy(c.base + c.tail, &length, kLengthBytes);
  std::memcpy(c.base + c.tail + kLengthBytes, &from, kTagBytes);
  std::memcpy(c.base + c.tail + kHeadBytes, data, static_cast<std::size_t>(n));
  c.tail += record;
  ++m_nCount;
  m_nBytes += n;
  return true;
}

QByteArray CDatagramQueue::PopBlock(std::uint64_t* from) {
  if (m_nCount == 0) return {};
  Chunk& c = m_chunks.front();
  std::uint16_t length = 0;
  std::memcpy(&length, c.base + c.head, kLengthBytes);
  const int n = length;
  QByteArray block(n + 1, Qt::Uninitialized);
  if (from) std::memcpy(from, c.base + c.head + kLengthBytes, kTagBytes);
  std::memcpy(block.data(), c.base + c.head + kHeadBytes, static_cast<std::size_t>(n));
  block.data()[n] = '\0';
  c.head += kHeadBytes + static_cast<std::size_t>(n);
  --m_nCount;
  m_nBytes -= n;
  if (c.head == c.tail) {
    if (m_chunks.size() > 1) {
      // Copied first, because pop_front destroys the entry that c refers to.
      char* base = c.base;
      m_chunks.pop_front();
      Release(base);
    } else {
      c.head = c.tail = 0;  // the last one: reused from its start
    }
  }
  if (m_nCount == 0 && m_pSpare) {
    // The burst is over: one chunk stays mapped, not two.
    UnmapChunk(m_pSpare);
    m_pSpare = nullptr;
  }
  return block;
}

void CDatagramQueue::Clear() {
  for (const Chunk& c : m_chunks) UnmapChunk(c.base);
  m_chunks.clear();
  if (m_pSpare) UnmapChunk(m_pSpare);
  m_pSpare = nullptr;
  m_nCount = 0;
  m_nBytes = 0;
}

void CDatagramQueue::Release(char* base) {
  // While a burst drains, a spare spares the next chunk's mapping.
  if (!m_pSpare) {
    m_pSpare = base;
    return;
  }
  UnmapChunk(base);
}
