#include "scsi/command_names.h"

#include <array>
#include <cstdio>

namespace kvx::scsi {
namespace {

struct NamedCommand {
  uint8_t opcode;
  const char* name;
};

constexpr NamedCommand kNamedCommands[] = {
    {0x00, "TEST UNIT READY"},        {0x01, "REWIND UNIT"},           {0x03, "REQUEST SENSE"},
    {0x04, "FORMAT UNIT"},            {0x12, "INQUIRY"},               {0x1B, "START STOP UNIT"},
    {0x1E, "PREVENT/ALLOW REMOVAL"},  {0x23, "READ FORMAT CAPACITIES"}, {0x25, "READ CAPACITY"},
    {0x28, "READ (10)"},              {0x2A, "WRITE (10)"},            {0x2B, "SEEK (10)"},
    {0x2E, "WRITE AND VERIFY (10)"},  {0x2F, "VERIFY (10)"},           {0x35, "SYNCHRONIZE CACHE"},
    {0x42, "READ SUB-CHANNEL"},       {0x43, "READ TOC/PMA/ATIP"},     {0x45, "PLAY AUDIO (10)"},
    {0x46, "GET CONFIGURATION"},      {0x47, "PLAY AUDIO MSF"},        {0x4A, "GET EVENT/STATUS NOTIF"},
    {0x4B, "PAUSE/RESUME"},           {0x4E, "STOP PLAY/SCAN"},        {0x51, "READ DISC INFORMATION"},
    {0x52, "READ TRACK INFORMATION"}, {0x53, "RESERVE TRACK"},         {0x54, "SEND OPC INFORMATION"},
    {0x55, "MODE SELECT (10)"},       {0x58, "REPAIR TRACK"},          {0x5A, "MODE SENSE (10)"},
    {0x5B, "CLOSE TRACK/SESSION"},    {0x5C, "READ BUFFER CAPACITY"},  {0x5D, "SEND CUE SHEET"},
    {0xA1, "BLANK"},                  {0xA2, "SEND EVENT"},            {0xA3, "SEND KEY"},
    {0xA4, "REPORT KEY"},             {0xA5, "PLAY AUDIO (12)"},       {0xA6, "LOAD/UNLOAD CD/DVD"},
    {0xA7, "SET READ AHEAD"},         {0xA8, "READ (12)"},             {0xAA, "WRITE (12)"},
    {0xAC, "GET PERFORMANCE"},        {0xAD, "READ DVD STRUCTURE"},    {0xB6, "SET STREAMING"},
    {0xB9, "READ CD MSF"},            {0xBA, "SCAN"},                  {0xBB, "SET CD SPEED"},
    {0xBD, "MECHANISM STATUS"},       {0xBE, "READ CD"},               {0xBF, "SEND DVD STRUCTURE"},
};

constexpr size_t kNameWidth = 22;

std::array<std::string, 256> BuildCommandNames() {
  std::array<std::string, 256> names;
  for (int opcode = 0; opcode < 256; ++opcode) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02X", opcode);
    names[opcode] = hex;
  }
  for (const NamedCommand& command : kNamedCommands) {
    std::string name = command.name;
    name.resize(kNameWidth, ' ');
    names[command.opcode] = name;
  }
  return names;
}

constexpr const char* kDiscTypeNames[] = {"UNKNOWN", "CD-ROM", "CD-R",   "CD-RW",    "DVD-ROM",
                                          "DVD-R",   "DVD-RAM", "DVD-RW", "DVD-RW",   "DVD+RW",
                                          "DVD+R",   "DDCD-ROM", "DDCD-R", "DDCD-RW"};

}  // namespace

const std::string& CommandNames(uint8_t opcode) {
  static const std::array<std::string, 256> names = BuildCommandNames();
  return names[opcode];
}

const char* DiscTypeName(int discType) {
  if (discType < 0 || discType >= static_cast<int>(std::size(kDiscTypeNames))) return kDiscTypeNames[0];
  return kDiscTypeNames[discType];
}

}  // namespace kvx::scsi
