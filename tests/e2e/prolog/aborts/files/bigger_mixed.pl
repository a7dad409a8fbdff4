:- bigger(1, a).
