// Identified token lists packed into one buffer, for texts that wait their
// turn: a witness's tokens take a few dozen bytes each packed, against the
// 176 of a token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/Token.h"

namespace fendo::types {

/// A list of identified tokens packed one after another: each token's kind,
/// identifier, contexts and payload, texts by their lengths, a word's reading
/// only when it differs from its transcription. Unpacked, it gives the list
/// it was packed from.
class PackedTokens {
 public:
  PackedTokens() = default;
  // A text moved away takes its buffer along and leaves an empty one behind.
  PackedTokens(PackedTokens&& other) noexcept
      : bytes_(std::move(other.bytes_)), count_(std::exchange(other.count_, 0)) {}
  PackedTokens& operator=(PackedTokens&& other) noexcept {
    std::string(std::move(other.bytes_)).swap(bytes_);
    count_ = std::exchange(other.count_, 0);
    return *this;
  }
  PackedTokens(const PackedTokens&) = default;
  PackedTokens& operator=(const PackedTokens&) = default;
  ~PackedTokens() = default;

  /// Packs one more token at the end.
  void append(std::string_view id, const Contexts& contexts, const IdTok::Payload& body);
  void append(const IdTok& tok) { append(tok.ann.first, tok.ann.second, tok.body); }
  /// Gives back the room the buffer holds beyond its bytes.
  void shrinkToFit() { bytes_.shrink_to_fit(); }

  /// How many tokens are packed.
  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }
  /// The packed tokens as a list, in their order.
  [[nodiscard]] std::vector<IdTok> unpack() const;
  /// The same into `out`, which is emptied first and keeps its room.
  void unpackInto(std::vector<IdTok>& out) const;

  friend bool operator==(const PackedTokens&, const PackedTokens&) = default;

 private:
  void putSize(std::size_t n);
  void putText(std::string_view text);
  void putContext(const Context& context);

  std::string bytes_;
  std::size_t count_ = 0;
};

/// The tokens of a list packed.
[[nodiscard]] PackedTokens pack(const std::vector<IdTok>& tokens);

}  // namespace fendo::types
