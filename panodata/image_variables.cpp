/*
 * Expands the catalogue into a table of names and groups whose row index equals the variable id,
 * then answers name lookups and builds the lens and stack sets from it.
 */
#include "panodata/image_variables.h"

namespace ZerivBase {
namespace {

enum class Group { LENS, STACK, NONE };

struct CatalogueRow {
  const char* name;
  Group group;
};

const CatalogueRow catalogue[imageVariableCount] = {
#define ZERIV_IV_ROW(name, type, def, group, coded) {#name, Group::group},
    ZERIV_IMAGE_VARIABLES(ZERIV_IV_ROW)
#undef ZERIV_IV_ROW
};

std::set<ImageVariableId> idsOf(Group group) {
  std::set<ImageVariableId> ids;
  for (int id = 0; id < imageVariableCount; ++id)
    if (catalogue[id].group == group) ids.insert(static_cast<ImageVariableId>(id));
  return ids;
}

}  // namespace

const char* imageVariableName(int id) {
  return id >= 0 && id < imageVariableCount ? catalogue[id].name : "";
}

// These sets are filled during dynamic initialisation, so static initialisers in other source
// files must not rely on them being ready.
const std::set<ImageVariableId> lensVariableIds = idsOf(Group::LENS);
const std::set<ImageVariableId> stackVariableIds = idsOf(Group::STACK);

}  // namespace ZerivBase
