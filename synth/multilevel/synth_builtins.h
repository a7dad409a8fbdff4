// The synthesizers' builtins: what a synthesizer main installs in the Prolog engine so that its
// synthesis program can hand blocks of logic to the host and read the results back.
//
// install_synthesis_builtins() fills the engine's host slots (prolog/builtins_host.h):
//
//   slot 110  multi_level(Cmd, A, B)      the multi-level optimizer and its gate network
//   slot  63  intmini(Mode, File, Count, Cover)      two-level minimization in process
//   slot  79  intmini1(Cube, Part, Position, Bit, Rest)  walk of the minimized cover
//   slot  80  intmini2                   release of the loaded problem
//
// Programs that do not call it (kairo2, kairo) keep the engine's stubs, which succeed at once.
//
// Calling protocol of multi_level(Cmd, A, B). "int" is an integer or a variable bound to one;
// "var" a named unbound variable; "_" the anonymous variable. Every other shape, an unknown
// command, a gate or pin that does not exist, a kind outside 1..6, an id of 0 and a walk step
// past the end print "prolog: crash in multi_level(). arguments are miss match" on standard
// output and abort the Prolog run; the network is left as it was.
//
//   multi_level(100, int, N)    trace level N (1: full trace of the next optimization)
//   multi_level(1, 0, N)        new empty network with input pins 1..N; pin 1 is constant
//                               high, the block's inputs are 2..N
//   multi_level(1, K, I)        new gate of kind K (1 NOT, 2 AND, 3 OR, 4 result) and id I > 0
//                               with its output pin; it becomes the current gate. Exactly one
//                               result gate; a NOT gate may only read an input pin
//   multi_level(1, 5, I)        new don't-care node I (one per output, see below); current
//   multi_level(2, K, I)        gate (or don't-care node, K = 5) K-I becomes current
//   multi_level(3, K, I)        the current gate reads pin K-I (K = 0: input pin I; else the
//                               output of gate K-I)
//   multi_level(4, int, M)      optimize: M = 0 one prime run for all outputs, 1 one prime run
//                               per output, 2 no prime run. Progress, statistics and the
//                               drawing go to standard output. Before it the atoms
//                               time_limit (an atom such as v100), level_factor (an integer)
//                               and error_flg (an integer, normally 0) must hold values;
//                               error_flg grows by one per data collision found.
//   multi_level(5, L, _)        start the read-back walk over list L: 1 NOT, 2 AND, 3 OR,
//                               4 result gates
//   multi_level(5, 10, X)       X = id of the walk's gate (0: the walk is over)
//   multi_level(6, K, I)        K-I = the next fan-in source of that gate (0-1 constant high,
//                               0-n input n, 1/2/3-id a NOT, AND or OR gate); 0-0 at the end
//   multi_level(5, 20, _)       the walk steps to the next gate of the list
//
// Outputs are the result gate's fan-ins, which list them in the reverse of the order in which
// command 3 added them; the read-back gives them in that order too. The i-th output pairs with
// the i-th don't-care node in creation order, so a program makes the don't-care nodes in the
// reverse order of its outputs; a node without fan-ins means "no don't-care". Modes 0 and 1
// run the don't-care optimization through the prime and negate programs of the install tree;
// a failed child ends the process with "!!!! crash in netcube !!!!" and status 255. An output
// that is constant false comes back as an OR gate without fan-ins; a constant-true product of
// modes 0 and 1 reads pin 0-1 (an AND gate without fan-ins is constant true as well). Gates of
// one fan-in are gone from the result, so an OR gate or the result may read an input, a NOT or
// an AND gate directly.
//
// The walk commands want the anonymous variable "_" where the table says so; the engine reads
// "_" as anonymous in a clause body (in a directive it is a named variable), so the read-back
// belongs in clauses.
//
// Calling protocol of the two-level builtins (one problem loaded at a time; every wrong
// argument kind fails without a message):
//
//   intmini(Mode, File, Count, Cover)    Mode int, File an atom naming a cover-text file
//                               (header, F, DC, FB), Count and Cover unbound. Fails when a
//                               problem is loaded, when the file cannot be opened ("?mini:
//                               can't open NAME." on standard error) or holds no header.
//                               Binds Count to the number of cubes of the minimized cover and
//                               Cover to its handle (0: empty). Mode != 0 also prints it.
//   intmini1(Cube, Part, Position, Bit, Rest)   Cube a handle of the loaded cover, Part and
//                               Position ints in range (else it fails); Bit and Rest unbound or
//                               "_". Bit = 1 when the position is set, else 0; Rest = the next
//                               cube's handle, 0 after the last one.
//   intmini2                    releases the loaded problem; always succeeds.
#pragma once

#include <string>

namespace velquor::multilevel {

struct SynthesisHost {
  // The running program's name, for the messages that name it.
  std::string program = "scanwright";
  // Called before the optimizer or the bridge ends the process (a failed prime or negate, a
  // malformed network), so that the program can remove an output file it had begun.
  void (*before_exit)() = nullptr;
};

// Installs multi_level, intmini, intmini1 and intmini2 in the engine's builtin table. Called
// once by a synthesizer main before the engine runs; a second call replaces the host record.
void install_synthesis_builtins(const SynthesisHost& host = {});

}  // namespace velquor::multilevel
