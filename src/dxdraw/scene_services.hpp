// The shell's scene rows bound to the scene graph: CreateScene makes
// SceneRoot with the MainScreen under it (MainScene behind the FrameScene
// seam), AllocMatrixStack and FreeMatrixStack are the matrix stack's own,
// and HoverTracker reads the input poll's CursorMoved word.
#pragma once

class FrameScene;
class Screen;
struct ShellServices;

void BindSceneServices(ShellServices& services);
// The MainScreen of a scene that CreateScene made; null for any other.
Screen* SceneMainScreen(FrameScene* scene);
