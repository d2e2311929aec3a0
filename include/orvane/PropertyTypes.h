#ifndef ORVANE_PROPERTYTYPES_H
#define ORVANE_PROPERTYTYPES_H

#include <iosfwd>
#include <string>

#include "Vector.h"

namespace ovn {

/// Value traits of string properties.
struct StringType {
  typedef std::string RealType;
  static std::string defaultValue() { return std::string(); }
  /// The text form of a value: the value itself.
  static std::string toString(const RealType& v);
  /// Parses text into v; returns whether it parsed.
  static bool fromString(RealType& v, const std::string& s);
  /// Byte form: a 32-bit little-endian length, then the bytes.
  static void writeb(std::ostream& oss, const RealType& v);
  /// Reads the byte form; false on a short or failed stream (v may then hold a partial value).
  static bool readb(std::istream& iss, RealType& v);
};

/// Value traits of double properties.
struct DoubleType {
  typedef double RealType;
  static double defaultValue() { return 0.0; }
  static std::string toString(const RealType& v);
  static bool fromString(RealType& v, const std::string& s);
  static void writeb(std::ostream& oss, const RealType& v);
  static bool readb(std::istream& iss, RealType& v);
};

/// Value traits of layout properties: points (x, y, z).
struct PointType {
  typedef Coord RealType;
  static Coord defaultValue() { return Coord(); }
  /// "(x,y,z)".
  static std::string toString(const RealType& v);
  static bool fromString(RealType& v, const std::string& s);
  static void writeb(std::ostream& oss, const RealType& v);
  static bool readb(std::istream& iss, RealType& v);
};

} // namespace ovn

#endif
