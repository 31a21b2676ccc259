#pragma once

// The document: it holds no data (the view owns every image), is never
// marked modified, and so closing the program never asks to save.
class CMosvelDoc {
  public:
    // Re-initialises the (empty) document; always succeeds.
    bool OnNewDocument();
    // A file named on the command line is "opened" without being read.
    bool OnOpenDocument(const char* pszPath);
    bool IsModified() const { return false; }

    int GetNewDocumentCount() const { return m_nNewDocuments; }

  private:
    int m_nNewDocuments = 0;
};
