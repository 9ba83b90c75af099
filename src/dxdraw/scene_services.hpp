// The shell's scene rows bound to the scene graph: CreateScene makes
// SceneRoot with the MainScreen under it (MainScene behind the FrameScene
// seam), AllocMatrixStack and FreeMatrixStack are the matrix stack's own,
// and HoverTracker reads the input poll's CursorMoved word.
#pragma once

struct ShellServices;

void BindSceneServices(ShellServices& services);
