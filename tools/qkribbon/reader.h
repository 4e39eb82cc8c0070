// A strict reader of the compiled ribbon markup: walks every length, offset, count and the index, and refuses
// anything the layout does not allow.
#pragma once

#include <cstdint>
#include <vector>

#include "bml.h"

namespace qkrib {

struct IndexItem {
  uint32_t id = 0;
  uint32_t instance = 0;
  uint32_t offset = 0;
};

struct ReadResult {
  Document doc;                    // tree entries carry their file offsets
  std::vector<std::string> words;  // the markup word table
  std::vector<IndexItem> index;
};

// Throws FormatError naming the offset of the first fault. Checks, besides the shape of every entry: the total size,
// the words section length and that word 0 is "Small", the names section length, node sizes, boolean descriptors,
// that integers use the shortest width, that out-of-line blocks follow the root in pointer order and fill the region
// exactly, and that the index lists each (command, instance) of the tree once, sorted, at its first node.
ReadResult ReadBml(const std::vector<uint8_t> &data);

// The entries of `node` (a node or array) that are nodes, arrays of `slot`, or properties `prop`.
const Entry *FindProp(const Entry &node, uint16_t prop);  // scalar, word or boolean property
const Entry *FindArray(const Entry &node, uint8_t slot);
// The node's command (property 0), or -1.
int64_t CommandOfNode(const Entry &node);

}  // namespace qkrib
