#include "encode.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "compress.h"
#include "crypt.h"

namespace qelp {
namespace {

struct Compressed {
  std::optional<Bytes> whole;  // a one-piece entry, when deflating shrinks it
  DeflateBits bits;            // a piece of a larger entry
};

using Job = std::packaged_task<Compressed(Deflater&)>;

// The threads that compress, each with a Deflater of its own.
class Workers {
 public:
  Workers(unsigned count, int level) {
    for (unsigned i = 0; i < count; ++i) deflaters_.push_back(std::make_unique<Deflater>(level));
    for (auto& deflater : deflaters_) threads_.emplace_back([this, d = deflater.get()] { Run(*d); });
  }
  ~Workers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      jobs_.clear();  // a failure ends the run: what waits is not needed
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::future<Compressed> Submit(std::function<Compressed(Deflater&)> work) {
    Job job(std::move(work));
    std::future<Compressed> result = job.get_future();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return result;
  }

 private:
  void Run(Deflater& deflater) {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job(deflater);  // an exception goes to the future
    }
  }

  std::vector<std::unique_ptr<Deflater>> deflaters_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
};

// A piece of an entry's input, read, and on its way through a worker.
struct Piece {
  size_t entry = 0;
  bool first = false;
  bool last = false;
  std::shared_ptr<Bytes> input;  // the window, then the data
  size_t window = 0;
  std::future<Compressed> compressed;  // not valid when the data goes in as read
  std::optional<uint32_t> crcAhead;    // the first piece of an encrypted file of many pieces
  uint32_t crc = 0;                    // the last piece: of all the data read
  uint64_t size = 0;                   // the last piece: the bytes read

  bool Whole() const { return first && last; }
  uint8_t* Data() const { return input->data() + window; }
  size_t Count() const { return input->size() - window; }
};

// The CRC-32 of a whole source, for the encryption header of a large
// file, which goes in before the file is read.
uint32_t CrcOf(const ByteSource& source, const std::string& label) {
  Bytes buffer(1 << 20);
  uint32_t crc = 0;
  for (uint64_t at = 0; at < source.Size();) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), source.Size() - at));
    if (source.ReadAt(at, buffer.data(), want) != want) throw Failure(label + ": changed while it was being packed");
    crc = Crc32Update(crc, buffer.data(), want);
    at += want;
  }
  return crc;
}

void ReadExactly(const ByteSource& source, uint64_t offset, uint8_t* out, size_t count, const std::string& label) {
  const size_t got = source.ReadAt(offset, out, count);
  if (got != count) throw Failure(label + " ends at byte " + std::to_string(offset + got) + ", before its end");
}

// Reads the entries piece by piece, in order, and hands each piece to the
// workers.
class Reader {
 public:
  Reader(const std::vector<PlannedEntry>& plan, const EncodeOptions& options, Workers* workers)
      : plan_(plan), options_(options), workers_(workers) {}

  std::optional<Piece> Next() {
    if (!source_) {
      if (index_ == plan_.size()) return std::nullopt;
      Open();
    }
    const PlannedEntry& p = plan_[index_];
    Piece piece;
    piece.entry = index_;
    piece.first = read_ == 0;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(options_.pieceSize, size_ - read_));
    piece.last = read_ + count == size_;
    piece.window = window_.size();
    piece.input = std::make_shared<Bytes>(window_.size() + count);
    std::copy(window_.begin(), window_.end(), piece.input->begin());
    ReadExactly(*source_, read_, piece.Data(), count, p.label);
    if (!p.copy) crc_ = Crc32Update(crc_, piece.Data(), count);
    read_ += count;
    if (piece.first) piece.crcAhead = crcAhead_;
    if (options_.level == kZopfliLevel && !p.copy) {
      const size_t keep = std::min(piece.input->size(), kDeflateWindow);
      window_.assign(piece.input->end() - static_cast<ptrdiff_t>(keep), piece.input->end());
    }
    if (workers_ && !p.copy) Submit(piece);
    if (piece.last) Close(piece);
    return piece;
  }

 private:
  void Open() {
    const PlannedEntry& p = plan_[index_];
    source_ = p.open();
    size_ = source_->Size();
    const std::string tooLarge = p.copy ? "" : EntrySizeProblem(size_);
    if (!tooLarge.empty()) throw Failure(p.label + ": " + tooLarge);
    crcAhead_.reset();
    if (!options_.password.empty() && !p.copy && size_ > options_.pieceSize) crcAhead_ = CrcOf(*source_, p.label);
  }

  void Close(Piece& piece) {
    piece.crc = crc_;
    piece.size = size_;
    source_.reset();
    read_ = 0;
    crc_ = 0;
    window_.clear();
    ++index_;
  }

  void Submit(Piece& piece) {
    const std::shared_ptr<const Bytes> input = piece.input;
    const size_t window = piece.window;
    const bool whole = piece.Whole(), final = piece.last;
    piece.compressed = workers_->Submit([input, window, whole, final](Deflater& deflater) {
      Compressed c;
      const uint8_t* data = input->data() + window;
      const size_t count = input->size() - window;
      if (whole)
        c.whole = deflater.Whole(data, count);
      else
        c.bits = deflater.Piece(data, count, window, final);
      return c;
    });
  }

  const std::vector<PlannedEntry>& plan_;
  const EncodeOptions& options_;
  Workers* workers_;
  size_t index_ = 0;
  std::unique_ptr<ByteSource> source_;
  uint64_t size_ = 0;
  uint64_t read_ = 0;
  uint32_t crc_ = 0;
  std::optional<uint32_t> crcAhead_;
  Bytes window_;
};

// Writes the pieces into the archive as they come back, in order.
class Writer {
 public:
  Writer(const std::vector<PlannedEntry>& plan, const EncodeOptions& options, ZipWriter& zip)
      : plan_(plan), options_(options), zip_(zip) {}

  void Take(Piece& piece) {
    const PlannedEntry& p = plan_[piece.entry];
    if (piece.first) {
      crcAhead_ = piece.crcAhead;
      Begin(p, piece.Whole() || p.copy ? std::optional<uint32_t>(p.copy ? p.entry.crc : piece.crc) : crcAhead_);
    }
    std::optional<Compressed> c;
    if (piece.compressed.valid()) c = piece.compressed.get();
    if (c && piece.Whole() && c->whole) {
      deflated_ = true;
      Put(c->whole->data(), c->whole->size());
    } else if (c && !piece.Whole()) {
      deflated_ = true;
      joiner_.Append(c->bits);
      Bytes bytes = piece.last ? joiner_.Finish() : joiner_.TakeBytes();
      Put(bytes.data(), bytes.size());
    } else {
      Put(piece.Data(), piece.Count());
    }
    piecesIn_ += piece.Count();
    if (piece.last) End(p, piece);
  }

  uint64_t BytesIn() const { return bytesIn_; }
  uint64_t PiecesIn() const { return piecesIn_; }

 private:
  // `crc`: the check byte of the encryption header, when the entry is to
  // be encrypted.
  void Begin(const PlannedEntry& p, std::optional<uint32_t> crc) {
    zip_.BeginEntry(p.entry);
    deflated_ = false;
    encrypting_ = !options_.password.empty() && !(p.entry.flags & EntryEncrypted);
    if (encrypting_) StartEncryption(*crc);
  }

  void StartEncryption(uint32_t crc) {
    crypto_.emplace(options_.password);
    auto header = MakeEncryptionHeader(crc);
    crypto_->Encrypt(header.data(), header.size());
    zip_.WriteData(header.data(), header.size());
  }

  void Put(uint8_t* data, size_t count) {
    if (encrypting_) crypto_->Encrypt(data, count);
    zip_.WriteData(data, count);
  }

  void End(const PlannedEntry& p, const Piece& piece) {
    ZipEntry e = p.entry;
    if (!p.copy) {
      if (crcAhead_ && *crcAhead_ != piece.crc) throw Failure(p.label + ": changed while it was being packed");
      e.crc = piece.crc;
      e.uncompressedSize = static_cast<uint32_t>(piece.size);
      e.method = deflated_ ? MethodDeflated : MethodStored;
      const uint64_t header = encrypting_ ? EncryptionHeaderSize : 0;
      if (deflated_ && zip_.DataSize() - header >= piece.size) StoreAgain(p, e);
    }
    if (encrypting_) e.flags |= EntryEncrypted;
    zip_.EndEntry(e);
    bytesIn_ += p.copy ? p.entry.uncompressedSize : piece.size;
  }

  // A file of many pieces that deflating did not shrink: written again,
  // stored, read once more.
  void StoreAgain(const PlannedEntry& p, ZipEntry& e) {
    zip_.RestartData();
    if (encrypting_) StartEncryption(e.crc);
    const std::unique_ptr<ByteSource> source = p.open();
    Bytes buffer(1 << 20);
    uint32_t crc = 0;
    uint64_t at = 0;
    for (; at < source->Size() && at < e.uncompressedSize; at += buffer.size()) {
      buffer.resize(static_cast<size_t>(std::min<uint64_t>(buffer.size(), e.uncompressedSize - at)));
      ReadExactly(*source, at, buffer.data(), buffer.size(), p.label);
      crc = Crc32Update(crc, buffer.data(), buffer.size());
      Put(buffer.data(), buffer.size());
    }
    if (at != e.uncompressedSize || crc != e.crc) throw Failure(p.label + ": changed while it was being packed");
    e.method = MethodStored;
  }

  const std::vector<PlannedEntry>& plan_;
  const EncodeOptions& options_;
  ZipWriter& zip_;
  BitJoiner joiner_;
  std::optional<ZipCrypto> crypto_;
  std::optional<uint32_t> crcAhead_;
  bool encrypting_ = false;
  bool deflated_ = false;
  uint64_t bytesIn_ = 0;
  uint64_t piecesIn_ = 0;  // the bytes read so far, for progress
};

}  // namespace

uint64_t WriteEntries(const std::vector<PlannedEntry>& plan, const EncodeOptions& options, ZipWriter& zip,
                      const EntryProgress& progress) {
  const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  std::unique_ptr<Workers> workers;
  if (options.level > 0) workers = std::make_unique<Workers>(threads, options.level);
  Reader reader(plan, options, workers.get());
  Writer writer(plan, options, zip);
  // Enough pieces ahead to keep every worker busy, few enough bytes that
  // memory does not follow the input.
  const size_t maxPieces = 4 * threads, maxBytes = (threads + 1) * options.pieceSize;
  std::deque<Piece> ahead;
  size_t bytesAhead = 0, done = 0;
  for (;;) {
    while (ahead.size() < maxPieces && bytesAhead < maxBytes) {
      std::optional<Piece> piece = reader.Next();
      if (!piece) break;
      bytesAhead += piece->input->size();
      ahead.push_back(std::move(*piece));
    }
    if (ahead.empty()) break;
    Piece& piece = ahead.front();
    writer.Take(piece);
    bytesAhead -= piece.input->size();
    if (piece.last) ++done;
    ahead.pop_front();
    if (progress) progress(done, writer.PiecesIn());
  }
  return writer.BytesIn();
}

}  // namespace qelp
