/* Moves the resource section behind .reloc, to the end of the stub image,
   so that qelp-pack can rewrite it (an author's icon, version information,
   the execution level) and let it grow into the padding without moving
   any other section. Added to ld's default script; nothing else changes. */
SECTIONS
{
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
}
INSERT AFTER .reloc;
