#pragma once
// The gallery's fake people, groups and pictures: a face directory and an avatar cache in memory,
// filled with names in both alphabets' awkward cases (Turkish letters, emoji, a deleted account).

#include <memory>

#include "support/fake_faces.h"

namespace ravok::gallery {

struct GalleryFaces {
  std::unique_ptr<test::FakeFaceDirectory> directory;
  std::unique_ptr<test::FakeAvatarCache> cache;
};

GalleryFaces makeGalleryFaces();

}  // namespace ravok::gallery
