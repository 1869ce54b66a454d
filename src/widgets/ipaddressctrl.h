#pragma once
// An IPv4 address control: four octet fields; a blank field counts as 0.

#include <QWidget>
#include <cstdint>

class QLineEdit;

class CIPAddressCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit CIPAddressCtrl(QWidget* parent = nullptr);
  void SetAddress(std::uint32_t addr);  // first octet most significant
  std::uint32_t GetAddress() const;
  void GetAddress(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, std::uint8_t& d) const;
  void ClearAddress();
  QLineEdit* Field(int i) const { return m_fields[i]; }
  // Fills all four fields from a dotted address ("127.0.0.1", spaces around
  // allowed), as the user's change; false, and nothing changed, for any
  // other text.
  bool PasteAddress(const QString& text);

 signals:
  // A field's value changed by the user (not by SetAddress).
  void fieldChanged(int field, int value);

 private:
  QLineEdit* m_fields[4] = {};
};
