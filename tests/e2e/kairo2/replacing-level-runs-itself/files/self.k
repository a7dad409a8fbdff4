listenx self.k
