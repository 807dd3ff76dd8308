/*
 * Runs a pool record's job, if it has one, with the record's own listener.
 */
#include "foundation/job.h"

void pool_job::run() {
    if (job_) job_->run(listener_);
}
