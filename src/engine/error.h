#pragma once
#include <cstdint>
#include <expected>

namespace vt {

// The program-wide error set. The names are what the user sees.
enum class Error : uint8_t {
    None = 0,
    OutOfMemory,
    TooManyNodes,
    OutOfBuffers,
    UnsupportedType,
    CyclicGraph,
    NodeNotFound,
    PortOutOfRange,
    PortAlreadyConnected,
    IncompatiblePortTypes,
    NotInitialized,
    NothingToUndo,
    NothingToRedo,
    TooManyPlugins,
    AudioInitFailed,
    StreamStartFailed,
    NotConnected,
    // Settings file reader
    FileTooBig,
    DuplicateField,
    UnexpectedToken,
    Overflow,
    InvalidNumber,
    // Plugin modules
    MissingSymbol,
    InvalidDescriptor,
    // Files
    FileNotFound,
    ReadFailed,
    InvalidFile,
    // Window and graphics start-up
    WindowInitFailed,
    ShaderCompileFailed,
    FontLoadFailed,
    // Plugin modules
    IncompatibleVersion,
    NoPluginId,
    Unexpected,
    // Patch files
    InvalidCharacter,
    InvalidEnumTag,
    UnknownField,
    MissingField,
    LengthMismatch,
    SyntaxError,
    UnexpectedEndOfInput,
    AccessDenied,
    IsDir,  // a folder where a file is to be written
    // Text formatting into a caller's buffer; a full disk
    NoSpaceLeft,
    // The GUI's command ring to the audio thread had no room for an edit
    CommandRingFull,
    // Every subpatch id a patch file can hold is in use
    TooManySubpatches,
    // A file name longer than the file system takes
    NameTooLong,
    // A file where a folder of the path is to be
    NotDir,
    Count_
};

const char* errorName(Error e);

template <class T>
using Result = std::expected<T, Error>;

// For operations with no value: Error::None means success.
inline bool ok(Error e) { return e == Error::None; }

}  // namespace vt
