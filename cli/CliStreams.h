#pragma once

#include <string>

// Standard input and output as image files for the file layer, which reads and
// writes files by path.

// Standard input copied whole into an unnamed temporary file (decoders seek),
// read through /proc/self/fd. Standard input is read once per process: a
// second Read() is refused.
class CStandardInputFile {
  public:
    CStandardInputFile() = default;
    ~CStandardInputFile();
    CStandardInputFile(const CStandardInputFile&) = delete;
    CStandardInputFile& operator=(const CStandardInputFile&) = delete;

    // False with the reason when standard input cannot be read or copied.
    bool Read(std::string& reason);
    // The copy's path, valid while this object lives.
    const std::string& Path() const { return m_strPath; }

  private:
    int m_nFd = -1;
    std::string m_strPath;
};

// A file in a private temporary folder that the encoder writes, then copied to
// standard output; the folder goes when this object does.
class CStandardOutputFile {
  public:
    CStandardOutputFile() = default;
    ~CStandardOutputFile();
    CStandardOutputFile(const CStandardOutputFile&) = delete;
    CStandardOutputFile& operator=(const CStandardOutputFile&) = delete;

    bool Create(std::string& reason);
    const std::string& Path() const { return m_strPath; }
    // Every byte of the file to standard output; false with the reason.
    bool CopyToStandardOutput(std::string& reason) const;

  private:
    std::string m_strFolder;
    std::string m_strPath;
};
