// Cooperative threads: the emulation runs on a co-thread of the frontend's thread.
#pragma once

typedef void *cothread_t;

cothread_t co_active(void);
// Null when the stack cannot be allocated. The entry must never return.
cothread_t co_create(unsigned int stack_size, void (*entry)(void));
void co_delete(cothread_t handle);
void co_switch(cothread_t handle);
