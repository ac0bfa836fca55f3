// Identified token lists packed into one buffer.
#include "types/TokenPack.h"

#include <cstdint>
#include <utility>

#include "utils/InternalError.h"

namespace fendo::types {

namespace {

// The first byte of a token: its kind in the low three bits, then flags.
constexpr unsigned kindBits = 0x07;
// The flags lie above kindBits and do not overlap, so append can OR them onto the payload index
// and unpackInto can test each one alone.
constexpr unsigned hasContexts = 0x08;
constexpr unsigned readingDiffers = 0x10;  // a word's; a to-do mark's: it has a comment
constexpr unsigned hasNorm = 0x20;
// The mark itself is a byte of its own right after the first one, ahead of the identifier.
constexpr unsigned hasMark = 0x40;

/// Reads a packed buffer from its start.
class Reader {
 public:
  // Keeps a view, not a copy: the buffer must outlive the reader and stay unchanged while it
  // reads.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  unsigned byte() {
    if (at_ >= bytes_.size()) throw utils::InternalError("A packed token list read past its end");
    // The cast to unsigned char keeps bytes from 0x80 up in the range 128 to 255; a signed char
    // would widen to a huge number and spoil the bit tests.
    return static_cast<unsigned char>(bytes_[at_++]);
  }
  // Undoes putSize: seven bits a byte, lowest group first, until a byte with a clear top bit. The
  // bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
  std::size_t size() {
    std::size_t n = 0;
    for (unsigned shift = 0;; shift += 7) {
      const unsigned b = byte();
      n |= std::size_t{b & 0x7f} << shift;
      if ((b & 0x80) == 0) return n;
    }
  }
  std::string_view text() {
    const std::size_t n = size();
    // Written as a subtraction because at_ never passes the end, whereas at_ + n could wrap for a
    // huge n.
    if (n > bytes_.size() - at_) throw utils::InternalError("A packed token list read past its end");
    const std::string_view text = bytes_.substr(at_, n);
    at_ += n;
    return text;
  }
  // Mirrors putContext. It adds to contextAtts without clearing them, so it expects a freshly made
  // context.
  void context(Context& context) {
    context.contextName.assign(text());
    for (std::size_t n = size(); n > 0; --n) {
      // The name is read in a statement of its own: two text() calls among the arguments of one
      // call would run in no fixed order.
      const std::string_view name = text();
      context.contextAtts.emplace_hint(context.contextAtts.end(), name, text());
    }
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

// Sizes below 128, zero included, take one byte. 300 is written as 0xAC (its low seven bits, 44,
// with the top bit set), then 0x02.
void PackedTokens::putSize(std::size_t n) {
  for (; n >= 0x80; n >>= 7) bytes_ += static_cast<char>((n & 0x7f) | 0x80);
  bytes_ += static_cast<char>(n);
}

void PackedTokens::putText(std::string_view text) {
  putSize(text.size());
  bytes_ += text;
}

void PackedTokens::putContext(const Context& context) {
  putText(context.contextName);
  putSize(context.contextAtts.size());
  for (const auto& [name, value] : context.contextAtts) {
    putText(name);
    putText(value);
  }
}

// The order written here (first byte, mark, identifier, contexts, payload) is the one unpackInto
// reads; change both together.
void PackedTokens::append(std::string_view id, const Contexts& contexts, const IdTok::Payload& body) {
  // The variant index serves as the TokKind value, so the alternatives of Payload must stand in
  // the order of that enumeration.
  unsigned head = static_cast<unsigned>(body.index());
  if (!contexts.empty()) head |= hasContexts;
  const W* word = std::get_if<W>(&body);
  if (word != nullptr) {
    if (word->wreading != word->wtranscript) head |= readingDiffers;
    if (word->wnorm) head |= hasNorm;
    if (word->wmark) head |= hasMark;
  } else if (const Todo* todo = std::get_if<Todo>(&body); todo != nullptr && todo->comment) {
    // The flag records that a comment is present, so an empty comment does not come back as none.
    head |= readingDiffers;
  }
  bytes_ += static_cast<char>(head);
  if ((head & hasMark) != 0) bytes_ += static_cast<char>(*word->wmark);
  putText(id);
  if (!contexts.empty()) {
    putSize(contexts.size());
    for (const Context& context : contexts) putContext(context);
  }
  switch (static_cast<TokKind>(body.index())) {
    case TokKind::AnchorTok:
      break;
    case TokKind::WordTok:
      putText(word->wtranscript);
      if ((head & readingDiffers) != 0) putText(word->wreading);
      if (word->wnorm) putText(*word->wnorm);
      break;
    case TokKind::PcTok:
      putText(std::get<Pc>(body).text);
      break;
    case TokKind::TodoTok:
      if (const auto& comment = std::get<Todo>(body).comment) putText(*comment);
      break;
    case TokKind::XmlTok:
      putContext(std::get<Context>(body));
      break;
  }
  // The buffer has no end mark; this count alone tells unpackInto when to stop.
  ++count_;
}

std::vector<IdTok> PackedTokens::unpack() const {
  std::vector<IdTok> out;
  unpackInto(out);
  return out;
}

void PackedTokens::unpackInto(std::vector<IdTok>& out) const {
  out.clear();
  out.reserve(count_);
  Reader in(bytes_);
  for (std::size_t k = 0; k < count_; ++k) {
    const unsigned head = in.byte();
    IdTok& tok = out.emplace_back();
    const unsigned mark = (head & hasMark) != 0 ? in.byte() : 0;
    tok.ann.first.assign(in.text());
    if ((head & hasContexts) != 0) {
      tok.ann.second.resize(in.size());
      for (Context& context : tok.ann.second) in.context(context);
    }
    // An anchor stores no payload: its case relies on a default-made token already holding one.
    switch (static_cast<TokKind>(head & kindBits)) {
      case TokKind::AnchorTok:
        break;
      case TokKind::WordTok: {
        W& word = tok.body.emplace<W>();
        word.wtranscript.assign(in.text());
        if ((head & readingDiffers) != 0) {
          word.wreading.assign(in.text());
        } else {
          word.wreading = word.wtranscript;
        }
        if ((head & hasNorm) != 0) word.wnorm.emplace(in.text());
        if ((head & hasMark) != 0) word.wmark = static_cast<Remark>(mark);
        break;
      }
      case TokKind::PcTok:
        tok.body.emplace<Pc>().text.assign(in.text());
        break;
      case TokKind::TodoTok: {
        Todo& todo = tok.body.emplace<Todo>();
        if ((head & readingDiffers) != 0) todo.comment.emplace(in.text());
        break;
      }
      case TokKind::XmlTok:
        in.context(tok.body.emplace<Context>());
        break;
      // Three bits can hold eight values and five have a case, so a damaged byte can land here.
      default:
        throw utils::InternalError("A packed token of no kind");
    }
  }
}

PackedTokens pack(const std::vector<IdTok>& tokens) {
  PackedTokens packed;
  for (const IdTok& tok : tokens) packed.append(tok);
  packed.shrinkToFit();
  return packed;
}

}  // namespace fendo::types
