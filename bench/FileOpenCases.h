#pragma once

class CEditorBench;

// Editor_open_png_12MP and Editor_open_tiff_12MP, each with the plain decode it is measured against.
void RegisterFileOpenCases(CEditorBench& bench);
