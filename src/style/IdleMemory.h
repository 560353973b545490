#pragma once

/// Hands back the memory that closed windows leave behind: rendered pictures kept for a
/// quick repaint and heap the C library keeps after the widgets were deleted. Called once a
/// window is gone; whatever is painted next is rendered again.
namespace IdleMemory {

/// Empties the picture caches and returns free heap to the system.
void release();

} // namespace IdleMemory
