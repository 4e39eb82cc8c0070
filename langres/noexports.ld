/* Linker script addition for the language resource library: drop the empty export table that ld writes for every DLL. */
SECTIONS { /DISCARD/ : { *(.edata) } } INSERT AFTER .text;
