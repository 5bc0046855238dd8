// File > Information and the Help menu of the main window.
#include "app/main_window.h"

#include "aux/about_box.h"
#include "aux/help_links.h"
#include "aux/info_dialog.h"

void TForm1::Information1Click() {
    // The dialog reads the preview file with the window's own decoder.
    if (!Form_info || !ProbeDecoder) return;
    // A job whose conversion failed says why under its facts.
    const TJobNode* job = FirstSelectedJob();
    Form_info->SetFailure(job ? FailureText(job->Data) : QString());
    Form_info->ShowModal(*ProbeDecoder, PreviewFile);
}

void TForm1::HomePage1Click() { helplinks::openHomePage(services_.folders, *services_.desktop); }

void TForm1::ProductPage1Click() { helplinks::openProductPage(services_.folders, *services_.desktop); }

void TForm1::Help2Click() { helplinks::openHelp(services_.folders, *services_.desktop); }

void TForm1::Email1Click() { helplinks::openSupportMail(services_.folders, *services_.desktop); }

void TForm1::About1Click() {
    if (Form_About) Form_About->ShowModal();
}
