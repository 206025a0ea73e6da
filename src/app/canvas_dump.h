#pragma once
// A test hook, off unless VANTOREL_TEST_DUMP_CANVAS names a file: after every
// frame the program replaces that file with what end-to-end tests need to see
// of the canvas. Line by line:
//   frame <n>                                   frames since start-up
//   mode <n>                                    the canvas gesture (CanvasMode)
//   windows <menu> <new> <save_as> <settings>   1 for each of the File menu, the
//                                               new-project dialog, the Save-As
//                                               prompt and the Settings dialog that
//                                               is open, else 0
//   prompt <bytes> <message>                    the Save-As prompt's name length and the
//                                               line it shows under the field (may be empty)
//   selector <open>                             1 while an option field's list is open
//   search <open>                               1 while the add-node search is open
//   level <subpatch>                            the level the canvas shows (0: top)
//   paused <0|1>                                1 while the transport is paused (the space bar)
//   box <id> <type> <x> <y> <subpatch>          every box set on the canvas, grid cells, and its level
//   container <id> <subpatch>                   after a container's box: the subpatch it stands for
//   held <id> <type> <x> <y> <subpatch>         the box being placed, once it follows the mouse
//   editor <source> <port> <target> <port>      the editor's cable list
//   engine <source> <port> <target> <port>      the engine's outgoing connection map
//   incoming <source> <port> <target> <port>    and its incoming map
//   chain <slot> <states> <edges>               every Markov chain in use: its active states and edges
namespace vt {

struct EditorState;

void dumpCanvasForTests(const EditorState& editor);

}  // namespace vt
