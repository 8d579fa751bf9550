#pragma once
// TProgramSession: what one run of the program does beyond its windows, as its options ask: the
// terminal's emulation, the port named on the command line opened at start.
//
// Threading: GUI thread only.

class TForm1;

class TProgramSession {
  public:
    explicit TProgramSession(TForm1& form);
    TProgramSession(const TProgramSession&) = delete;
    TProgramSession& operator=(const TProgramSession&) = delete;

    // Runs once the main window has been shown (its settings are loaded then). What fails is shown
    // in a message box and the window carries on, as after a failure the user caused.
    void Start();

  private:
    TForm1& form_;
};
