/*
 * Builds the about box by handing its template and parent to CDialog.
 */
#include "app/AboutDlg.h"

#include "app/BarTemplates.h"

CAboutDlg::CAboutDlg(QWidget* pParent) : CDialog(AboutBoxTemplate(), pParent) {}
