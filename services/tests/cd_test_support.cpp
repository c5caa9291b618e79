/*
 * Imports an ISO image through libisofs and follows one path from tree node to content stream, so
 * tests can compare burned bytes.
 */
#include "services/tests/cd_test_support.h"

#include <libisofs/libisofs.h>

namespace svctest {

std::string ReadFromImage(const std::string& image, const std::string& path, bool* found, time_t* modified) {
  *found = false;
  IsoDataSource* source = nullptr;
  if (iso_data_source_new_from_file(image.c_str(), &source) != 1) return {};
  IsoReadOpts* opts = nullptr;
  iso_read_opts_new(&opts, 0);
  IsoImage* img = nullptr;
  iso_image_new("check", &img);
  std::string data;
  if (iso_image_import(img, source, opts, nullptr) == 1) {
    IsoNode* node = nullptr;
    // A directory at that path counts as not found; only a regular file's node may be cast to
    // IsoFile.
    if (iso_tree_path_to_node(img, path.c_str(), &node) == 1 && iso_node_get_type(node) == LIBISO_FILE) {
      IsoStream* stream = iso_file_get_stream(reinterpret_cast<IsoFile*>(node));
      // An empty file still sets *found, which tells it from a missing one.
      if (iso_stream_open(stream) == 1) {
        char buf[4096];
        int n;
        while ((n = iso_stream_read(stream, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
        iso_stream_close(stream);
        *found = true;
        // The image owns the node, so read this before the unref.
        if (modified) *modified = iso_node_get_mtime(node);
      }
    }
  }
  iso_image_unref(img);
  iso_read_opts_free(opts);
  iso_data_source_unref(source);
  return data;
}

}  // namespace svctest
