/*
 * Both handlers only report success; a new document also raises a counter.
 */
#include "app/MosvelDoc.h"

bool CMosvelDoc::OnNewDocument()
{
    ++m_nNewDocuments;
    return true;
}

bool CMosvelDoc::OnOpenDocument(const char* pszPath)
{
    (void)pszPath;
    return true;
}
