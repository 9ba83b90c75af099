// Surfaces from picture files.
#pragma once

class Archive;
class Surface;

// A new Surface32 (count 1) holding the member's picture. A member that is
// missing or does not decode throws ExceptionHandle "LoadSurfaceArchive_Dx:
// file not found '%s'.\n" (ErrorExit, source "dxdraw/dxdraw", line 1636);
// the archive layer throws its own "File not found" first for a missing one.
Surface* LoadSurfaceArchive_Dx(Archive* archive, const char* name);
