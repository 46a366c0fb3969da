// Images the host owns and hands to effects: 8-bit, 16-bit or float ARGB.
// Their memory (image_memory.h) ends flush against memory no one may touch,
// and the world handed to a module as its input is a view that may only be
// read: a write past an image, or into an input, faults at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/host_interface.h"
#include "hostsim/host/pixel_format.h"
#include "hostsim/record/vocabulary.h"
#include "hostsim/render/image_memory.h"

namespace hostsim {

PF_PixelFormat PixelFormat(Depth depth);
std::size_t BytesPerPixel(Depth depth);

class Image {
 public:
  Image(A_long width, A_long height, Depth depth);
  ~Image() = default;

  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  Image(Image&&) = delete;
  Image& operator=(Image&&) = delete;

  // The image as the host writes it, and as it hands it out as an output.
  [[nodiscard]] PF_EffectWorld& world() { return effect_world; }
  [[nodiscard]] const PF_EffectWorld& world() const { return effect_world; }
  // The same pixels as an input: a view that may only be read.
  [[nodiscard]] PF_EffectWorld& input_world() { return read_only_world; }
  // What it is, as a crash report names it ("the output of 'Stop'").
  void Describe(std::string_view what) { memory.Describe(what); }
  [[nodiscard]] Depth depth() const { return pixel_depth; }
  [[nodiscard]] A_long width() const { return effect_world.width; }
  [[nodiscard]] A_long height() const { return effect_world.height; }

  // Every byte of every pixel.
  void Fill(std::uint8_t byte);
  // Different, repeatable content in every channel of every pixel.
  void FillPattern(std::uint32_t seed);
  // Same pixels, row padding aside.
  [[nodiscard]] bool SamePixels(const Image& other) const;

  [[nodiscard]] std::byte* Row(A_long y);
  [[nodiscard]] const std::byte* Row(A_long y) const;

 private:
  Depth pixel_depth;
  ImageMemory memory;
  PF_EffectWorld effect_world{};
  PF_EffectWorld read_only_world{};
};

// The pixels of src into dst, which must have the same shape.
void CopyPixels(const Image& src, Image& dst);

// A box blur of the given radius over the whole frame, edges clamped; src
// and dst must have the same shape.
void BoxBlur(const Image& src, Image& dst, int radius);

}  // namespace hostsim
