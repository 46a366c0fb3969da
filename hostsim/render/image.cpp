#include "hostsim/render/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace hostsim {

namespace {

// Rows carry a little padding, so that whoever copies images must respect rowbytes.
constexpr std::size_t ROW_PADDING = 16;
constexpr int CHANNELS = 4;

// Every row begins at its channels' own alignment: the pixels end at a page's
// end, and a row's length in bytes, whole pixels and the padding, is a
// multiple of the widest channel's size, and so is the image's.
static_assert(ROW_PADDING % alignof(float) == 0 && ROW_PADDING % alignof(std::uint16_t) == 0);
static_assert(sizeof(float) * CHANNELS % alignof(float) == 0);

// A row's bytes as the channels they hold.
template <typename Channel>
Channel* ChannelsOf(std::byte* row) {
  return static_cast<Channel*>(static_cast<void*>(row));
}
template <typename Channel>
const Channel* ChannelsOf(const std::byte* row) {
  return static_cast<const Channel*>(static_cast<const void*>(row));
}

// An image's rows as the blur walks them: the first, and the bytes from one
// to the next.
template <typename Byte>
struct Rows {
  Byte* first;
  std::size_t stride;
  A_long width;
  A_long height;
  [[nodiscard]] Byte* Row(A_long y) const { return first + static_cast<std::size_t>(y) * stride; }
};

Rows<const std::byte> RowsOf(const Image& image) {
  return {image.Row(0), static_cast<std::size_t>(image.world().rowbytes), image.width(),
          image.height()};
}

Rows<std::byte> RowsOf(Image& image) {
  return {image.Row(0), static_cast<std::size_t>(image.world().rowbytes), image.width(),
          image.height()};
}

std::uint32_t Mix(std::uint32_t value) {
  value ^= value >> 16U;
  value *= 0x7FEB352DU;
  value ^= value >> 15U;
  value *= 0x846CA68BU;
  value ^= value >> 16U;
  return value;
}

template <typename Channel>
void FillChannels(Image& image, std::uint32_t seed) {
  for (A_long y = 0; y < image.height(); ++y) {
    auto* row = ChannelsOf<Channel>(image.Row(y));
    for (A_long x = 0; x < image.width(); ++x) {
      for (int c = 0; c < CHANNELS; ++c) {
        const std::uint32_t noise =
            Mix(seed ^ Mix(static_cast<std::uint32_t>((y * image.width() + x) * CHANNELS + c)));
        Channel& channel =
            row[static_cast<std::size_t>(x) * CHANNELS + static_cast<std::size_t>(c)];
        if constexpr (std::is_same_v<Channel, std::uint8_t>) {
          channel = static_cast<std::uint8_t>(noise & 0xFFU);
        } else if constexpr (std::is_same_v<Channel, std::uint16_t>) {
          // The host's 16-bit channels run from 0 to 32768.
          channel = static_cast<std::uint16_t>(noise % 32769U);
        } else {
          channel = static_cast<float>(noise & 0xFFFFU) / 65535.0F;
        }
      }
    }
  }
}

template <typename Channel>
Channel FromSum(double sum, double count) {
  const double mean = sum / count;
  if constexpr (std::is_same_v<Channel, float>) {
    return static_cast<float>(mean);
  } else {
    // Channels are never negative, so adding a half rounds to nearest.
    return static_cast<Channel>(mean + 0.5);  // NOLINT(bugprone-incorrect-roundings)
  }
}

// Sums are kept in double: sliding a window of floats along them stays exact.

// Along each row, a window of 2 * radius + 1 pixels slides from left to right.
template <typename Channel>
void BlurRows(Rows<const std::byte> src, Rows<std::byte> dst, int radius) {
  const A_long width = src.width;
  const auto count = static_cast<double>(2 * radius + 1);
  const auto channel = [](A_long x, int c) {
    return static_cast<std::size_t>(x) * CHANNELS + static_cast<std::size_t>(c);
  };
  for (A_long y = 0; y < src.height; ++y) {
    const auto* in = ChannelsOf<Channel>(src.Row(y));
    auto* out = ChannelsOf<Channel>(dst.Row(y));
    std::array<double, CHANNELS> sums{};
    for (A_long k = -radius; k <= radius; ++k) {
      const A_long x = std::clamp<A_long>(k, 0, width - 1);
      for (int c = 0; c < CHANNELS; ++c) {
        sums[static_cast<std::size_t>(c)] += static_cast<double>(in[channel(x, c)]);
      }
    }
    for (A_long x = 0; x < width; ++x) {
      const A_long entering = std::min<A_long>(x + radius + 1, width - 1);
      const A_long leaving = std::max<A_long>(x - radius, 0);
      for (int c = 0; c < CHANNELS; ++c) {
        double& sum = sums[static_cast<std::size_t>(c)];
        out[channel(x, c)] = FromSum<Channel>(sum, count);
        sum += static_cast<double>(in[channel(entering, c)]) -
               static_cast<double>(in[channel(leaving, c)]);
      }
    }
  }
}

// Down all columns at once, a window of 2 * radius + 1 rows slides from top
// to bottom, so that every step reads whole rows.
template <typename Channel>
void BlurColumns(Rows<const std::byte> src, Rows<std::byte> dst, int radius) {
  const A_long height = src.height;
  const std::size_t values = static_cast<std::size_t>(src.width) * CHANNELS;
  const auto count = static_cast<double>(2 * radius + 1);
  const auto row = [&src](A_long y) { return ChannelsOf<Channel>(src.Row(y)); };
  std::vector<double> sums(values, 0.0);
  for (A_long k = -radius; k <= radius; ++k) {
    const Channel* in = row(std::clamp<A_long>(k, 0, height - 1));
    for (std::size_t i = 0; i < values; ++i) {
      sums[i] += static_cast<double>(in[i]);
    }
  }
  for (A_long y = 0; y < height; ++y) {
    auto* out = ChannelsOf<Channel>(dst.Row(y));
    const Channel* entering = row(std::min<A_long>(y + radius + 1, height - 1));
    const Channel* leaving = row(std::max<A_long>(y - radius, 0));
    for (std::size_t i = 0; i < values; ++i) {
      out[i] = FromSum<Channel>(sums[i], count);
      sums[i] += static_cast<double>(entering[i]) - static_cast<double>(leaving[i]);
    }
  }
}

// The rows between the two passes are the blur's own, never handed to a
// module: plain memory, which the allocator hands back frame after frame
// without mapping, faulting in and unmapping a guarded image each time.
template <typename Channel>
void BlurImage(const Image& src, Image& dst, int radius) {
  const std::size_t stride = static_cast<std::size_t>(src.width()) * CHANNELS;
  std::vector<Channel> across(stride * static_cast<std::size_t>(src.height()));
  const Rows<const std::byte> in = RowsOf(src);
  const Rows<std::byte> between{static_cast<std::byte*>(static_cast<void*>(across.data())),
                                stride * sizeof(Channel), src.width(), src.height()};
  BlurRows<Channel>(in, between, radius);
  BlurColumns<Channel>(
      Rows<const std::byte>{between.first, between.stride, between.width, between.height},
      RowsOf(dst), radius);
}

}  // namespace

PF_PixelFormat PixelFormat(Depth depth) {
  switch (depth) {
    case Depth::Bits8:
      return PF_PixelFormat_ARGB32;
    case Depth::Bits16:
      return PF_PixelFormat_ARGB64;
    case Depth::Float32:
      return PF_PixelFormat_ARGB128;
  }
  return PF_PixelFormat_ARGB32;
}

std::size_t BytesPerPixel(Depth depth) {
  return BytesPerPixel(PixelFormat(depth));
}

namespace {

// The bytes of an image: every row but the last with its padding, the last
// without, so that its last pixel ends the image's memory.
std::size_t ImageBytes(A_long width, A_long height, Depth depth) {
  if (width <= 0 || height <= 0) {
    throw std::invalid_argument("an image needs a width and a height");
  }
  const std::size_t row = static_cast<std::size_t>(width) * BytesPerPixel(depth);
  return (row + ROW_PADDING) * static_cast<std::size_t>(height - 1) + row;
}

}  // namespace

Image::Image(A_long width, A_long height, Depth depth)
    : pixel_depth(depth), memory(ImageBytes(width, height, depth)) {
  const std::size_t rowbytes = static_cast<std::size_t>(width) * BytesPerPixel(depth) + ROW_PADDING;
  effect_world.data = memory.writable();
  effect_world.rowbytes = static_cast<A_long>(rowbytes);
  effect_world.width = width;
  effect_world.height = height;
  effect_world.extent_hint = PF_LRect{0, 0, width, height};
  effect_world.world_flags = depth == Depth::Bits8 ? 0 : PF_WorldFlag_DEEP;
  effect_world.pixel_format = PixelFormat(depth);
  read_only_world = effect_world;
  // The host's record of an image is written once; the pixels of this view never.
  read_only_world.data = const_cast<std::byte*>(memory.read_only());
}

void Image::Fill(std::uint8_t byte) {
  std::memset(memory.writable(), byte, memory.size());
}

void Image::FillPattern(std::uint32_t seed) {
  switch (pixel_depth) {
    case Depth::Bits8:
      FillChannels<std::uint8_t>(*this, seed);
      break;
    case Depth::Bits16:
      FillChannels<std::uint16_t>(*this, seed);
      break;
    case Depth::Float32:
      FillChannels<float>(*this, seed);
      break;
  }
}

bool Image::SamePixels(const Image& other) const {
  if (other.width() != width() || other.height() != height() || other.depth() != depth()) {
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(width()) * BytesPerPixel(depth());
  for (A_long y = 0; y < height(); ++y) {
    if (std::memcmp(Row(y), other.Row(y), row) != 0) {
      return false;
    }
  }
  return true;
}

std::byte* Image::Row(A_long y) {
  return memory.writable() +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(effect_world.rowbytes);
}

const std::byte* Image::Row(A_long y) const {
  return memory.writable() +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(effect_world.rowbytes);
}

void CopyPixels(const Image& src, Image& dst) {
  if (src.width() != dst.width() || src.height() != dst.height() || src.depth() != dst.depth()) {
    throw std::invalid_argument("a copy needs two images of the same shape");
  }
  const std::size_t row = static_cast<std::size_t>(src.width()) * BytesPerPixel(src.depth());
  for (A_long y = 0; y < src.height(); ++y) {
    std::memcpy(dst.Row(y), src.Row(y), row);
  }
}

void BoxBlur(const Image& src, Image& dst, int radius) {
  if (src.width() != dst.width() || src.height() != dst.height() || src.depth() != dst.depth()) {
    throw std::invalid_argument("a blur needs two images of the same shape");
  }
  switch (src.depth()) {
    case Depth::Bits8:
      BlurImage<std::uint8_t>(src, dst, radius);
      break;
    case Depth::Bits16:
      BlurImage<std::uint16_t>(src, dst, radius);
      break;
    case Depth::Float32:
      BlurImage<float>(src, dst, radius);
      break;
  }
}

}  // namespace hostsim
