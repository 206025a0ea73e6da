#include "engine/error.h"

namespace vt {

const char* errorName(Error e) {
    switch (e) {
        case Error::None: return "None";
        case Error::OutOfMemory: return "OutOfMemory";
        case Error::TooManyNodes: return "TooManyNodes";
        case Error::OutOfBuffers: return "OutOfBuffers";
        case Error::UnsupportedType: return "UnsupportedType";
        case Error::CyclicGraph: return "CyclicGraph";
        case Error::NodeNotFound: return "NodeNotFound";
        case Error::PortOutOfRange: return "PortOutOfRange";
        case Error::PortAlreadyConnected: return "PortAlreadyConnected";
        case Error::IncompatiblePortTypes: return "IncompatiblePortTypes";
        case Error::NotInitialized: return "NotInitialized";
        case Error::NothingToUndo: return "NothingToUndo";
        case Error::NothingToRedo: return "NothingToRedo";
        case Error::TooManyPlugins: return "TooManyPlugins";
        case Error::AudioInitFailed: return "AudioInitFailed";
        case Error::StreamStartFailed: return "StreamStartFailed";
        case Error::NotConnected: return "NotConnected";
        case Error::FileTooBig: return "FileTooBig";
        case Error::DuplicateField: return "DuplicateField";
        case Error::UnexpectedToken: return "UnexpectedToken";
        case Error::Overflow: return "Overflow";
        case Error::InvalidNumber: return "InvalidNumber";
        case Error::MissingSymbol: return "MissingSymbol";
        case Error::InvalidDescriptor: return "InvalidDescriptor";
        case Error::FileNotFound: return "FileNotFound";
        case Error::ReadFailed: return "ReadFailed";
        case Error::InvalidFile: return "InvalidFile";
        case Error::WindowInitFailed: return "WindowInitFailed";
        case Error::ShaderCompileFailed: return "ShaderCompileFailed";
        case Error::FontLoadFailed: return "FontLoadFailed";
        case Error::IncompatibleVersion: return "IncompatibleVersion";
        case Error::NoPluginId: return "NoPluginId";
        case Error::Unexpected: return "Unexpected";
        case Error::InvalidCharacter: return "InvalidCharacter";
        case Error::InvalidEnumTag: return "InvalidEnumTag";
        case Error::UnknownField: return "UnknownField";
        case Error::MissingField: return "MissingField";
        case Error::LengthMismatch: return "LengthMismatch";
        case Error::SyntaxError: return "SyntaxError";
        case Error::UnexpectedEndOfInput: return "UnexpectedEndOfInput";
        case Error::AccessDenied: return "AccessDenied";
        case Error::IsDir: return "IsDir";
        case Error::NoSpaceLeft: return "NoSpaceLeft";
        case Error::CommandRingFull: return "CommandRingFull";
        case Error::TooManySubpatches: return "TooManySubpatches";
        case Error::NameTooLong: return "NameTooLong";
        case Error::NotDir: return "NotDir";
        case Error::Count_: break;
    }
    return "Unknown";
}

}  // namespace vt
