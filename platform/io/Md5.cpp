/*
 * Hashes a file by feeding it to OpenSSL's digest interface one buffer at a time, then turns the
 * digest into hex text. Once the file is known to exist, each failure leaves through one helper
 * that logs the reason and yields no value. The asynchronous form runs the same blocking function
 * on a worker.
 */
#include "platform/io/Md5.h"

#include <array>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include <openssl/evp.h>

#include "platform/core/Debug.h"

namespace engine {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string UpperHex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    // High half first, so the byte 0xA7 gives "A7".
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

std::optional<std::string> Fail(const std::filesystem::path& path, std::string_view reason) {
  Debug::LogWarning(Format("MD5 of \"{0}\" failed: {1}", path.string(), reason));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Md5File(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  if (!std::filesystem::is_regular_file(path, error)) return Fail(path, "not a regular file");

  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(path, "cannot be opened");

  // Owned from here on, so each early return below frees the context.
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
    return Fail(path, "the digest could not be set up");
  }
  std::vector<char> chunk(kChunkBytes);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes still
    // count; gcount tells how many arrived.
    std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) {
      return Fail(path, "the digest failed");
    }
  }
  // The loop ends on a read error as well as at the end; only eof means the whole file was hashed.
  if (!in.eof()) return Fail(path, "read error");

  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return Fail(path, "the digest failed");
  return UpperHex(digest.data(), length);
}

Task<std::optional<std::string>> Md5FileAsync(std::filesystem::path path) {
  // The task owns its path, so the caller's may go away before the worker runs.
  return RunOnWorker([path = std::move(path)] { return Md5File(path); });
}

}  // namespace engine
