// The small passes around the restructuring ones: gates inserted so that every output is an OR
// of AND gates, terms that another term of the same OR gate covers dropped, OR gates with the
// same terms merged, the OR-of-OR structure collapsed, one-input gates removed and the ids
// renumbered, and the lists sorted for the read-back.
#pragma once

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

void insert_and(Network& n);
void insert_or(Network& n);
// On fresh main vectors: marks 'o' where a term could join an OR gate without changing it.
void imply_check(Network& n);
// On fresh main vectors: drops terms that another term of the same OR gate implies.
void imply_reduction(Network& n);
// On main vectors: merges OR gates with the same terms, then releases the vectors.
void or_reduction(Network& n);
// OR gates reading OR gates take over their fan-ins; OR gates left unread go.
void exp_or_or(Network& n);
void post_process(Network& n);
void gate_sort(Network& n);

}  // namespace velquor::multilevel
