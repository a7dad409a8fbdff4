module ports(input clk, input go, input t, input [2:0] wa, input [1:0] ra, input [4:0] wb,
             input [1:0] wc, input [3:0] d, input [3:0] e, output [3:0] o,
             output [1:0] obs_st, output [3:0] obs_m_0, output [3:0] obs_m_1,
             output [3:0] obs_m_2, output [3:0] obs_m_3, output [3:0] obs_m_4,
             output [3:0] obs_m_5);
  reg [1:0] st = 0;
  reg [3:0] m [0:5];
  integer k;
  initial for (k = 0; k < 6; k = k + 1) m[k] = 0;
  assign o = m[ra];
  always @(posedge clk) begin
    case (st)
      0: begin
        if (go && wa < 6) m[wa] <= d;
        st <= 1;
      end
      1: begin
        if (t) begin if (wb < 6) m[wb] <= e; end
        else if (go) m[wc] <= d;
        else if (wa < 6) m[wa] <= e;
        st <= 2;
      end
      2: begin
        // Both inner clauses may run: the later write wins.
        if (t && wa < 6) m[wa] <= d;
        if (go) m[wc] <= e;
        st <= go ? 3 : 0;
      end
      default: begin
        m[0] <= e;
        st <= 0;
      end
    endcase
  end
  assign obs_st = st;
  assign obs_m_0 = m[0]; assign obs_m_1 = m[1]; assign obs_m_2 = m[2];
  assign obs_m_3 = m[3]; assign obs_m_4 = m[4]; assign obs_m_5 = m[5];
endmodule
