#include "editor/subpatch_files.h"

#include "engine/log.h"

namespace vt {

// Subpatch documents are not written or read yet: saving does nothing and
// loading reports the file as unsupported.
Error saveSubpatch(EditorState&, uint16_t) { return Error::None; }

void logSaveSubpatchError(Error e) { logError("Failed to save subpatch: error.%s", errorName(e)); }

Error loadSubpatchFile(EditorState&, std::string_view) { return Error::UnsupportedType; }

}  // namespace vt
