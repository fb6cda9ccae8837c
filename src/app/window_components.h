#pragma once
// The main window's database connection, in-memory table and table file
// format, with the handlers of its Update and maintenance buttons.

namespace zam {

class TfrmMain;
class TBracketTools;

// Gives `frmMain` its components (ADO1, zambnrystrmfrmt1, mt1, owned by the
// window and destroyed with it) and sets its click actions to the bracket
// tools: Update runs bn1Click, the read and save buttons btnREAD1Click and
// btnSAVE1Click with their object names. The tools show their wait window
// with ShowWait and end by closing `frmMain`. Returns the tools.
TBracketTools& InstallWindowComponents(TfrmMain& frmMain);

}  // namespace zam
