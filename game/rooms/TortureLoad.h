#pragma once
// What a load does for a torture room beyond its record.
class CCreature;
class CRoom;

// A load links a torture room's creature again: its type goes back on the
// owner's list of tortured types, which no saved game holds.
void RestoreTorturedTypeLink(CRoom& room, CCreature* creature);
