#pragma once

#include <QString>

#include <optional>

// The settings file setting.set: two text lines, the format number (always 0)
// and the flag that skips the apply confirmation.
//
// Where it lives: in the folder named by QUORREL_SETTINGS_DIR when that is
// set; otherwise beside the executable when a setting.set that can be
// written already stands there, or when that folder can be written and is no
// installation folder (a build folder, a folder the program was unpacked
// to); otherwise in $XDG_CONFIG_HOME/quorrel, by default ~/.config/quorrel.
// An installed program never writes into its own installation folder.
// Reading and writing use the same place.
class CSettingsFile {
  public:
    static constexpr const char* kFileName = "setting.set";
    static constexpr const char* kFolderVariable = "QUORREL_SETTINGS_DIR";

    // The folder chosen by the rules above from explicit inputs.
    static QString ChooseFolder(const QString& overrideFolder, const QString& executableFolder,
                                const QString& configHome, const QString& homeFolder);
    // Whether folder is where an installation put the program: under a system
    // prefix (/usr, /bin, /sbin, /opt, /snap, /app), the folder this build
    // installs its programs into, or a bin folder whose share/applications
    // holds the desktop entry (an install into another prefix or DESTDIR).
    static bool IsInstallationFolder(const QString& folder);
    // The path for this process (environment and executable's folder).
    static QString DefaultPath();

    // The flag stored in the file at path: 0 when the file is missing, empty,
    // has no second line, or its format number is not 0; a second line that
    // holds no number also leaves 0.
    static int ReadNoConfirmApply(const QString& path);
    // Writes "0\n<flag>" (no line break after the flag), creating the folder
    // when needed. The file is replaced whole or not at all. Returns false
    // when it cannot be written; the caller reports nothing.
    static bool WriteNoConfirmApply(const QString& path, int nNoConfirmApply);

    // The decimal integer at the start of text after blanks, as a scan for
    // "%d" reads it (out-of-range values clamp); nothing when none.
    static std::optional<int> ParseInteger(const QByteArray& text);
};
